#pragma once
// The packages drivefresh_screen offers through the local server's driver
// route and drivefresh_page_show acts on: one row downloads, one is ignored,
// and one stands for the installation that waits for restarts.
namespace DriverScreen
{
constexpr int kDownloadingId = 601;
constexpr int kPendingId = 602;
constexpr int kIgnoredId = 603;
constexpr int kOfferedId = 604;
// Restarts the pending installation still needs.
constexpr int kPendingRestarts = 2;
} // namespace DriverScreen
