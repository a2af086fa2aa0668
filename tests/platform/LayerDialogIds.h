#pragma once
// The dialog template of the modal-loop tests and its owner-drawn item.
#define IDD_LAYER_DIALOG 200
#define IDC_LAYER_DRAWN 1001
// A template no resource has.
#define IDD_LAYER_MISSING 299
