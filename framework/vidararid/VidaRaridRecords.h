#pragma once
// The records a vidararid task exchanges with the vidararid host, and their
// XML form. Both are SimpleXMLElement documents written at document level in
// byte form (declaration line first, UTF-8 bytes held one per character):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <SimpleXMLElement>
//   \t<vidararidid>DataManagerVidaRarid</vidararidid>
//   ...
//   \t<Buttons>
//   \t\t<Solve>Free space</Solve>
//   \t</Buttons>
//   </SimpleXMLElement>
//
// A button without text is left out and so means "no such button"; an entry
// without any button holds <Buttons>0</Buttons>.
#include "platform/PlatformString.h"

#include <string>

struct VidaRaridButtons
{
    std::wstring solve;
    std::wstring dontShowAgain;
    std::wstring showAgain;
    std::wstring setAuto;
    std::wstring reset;
    std::wstring disableCheck;
    std::wstring enableCheck;
    std::wstring disableAutoSolve;
    std::wstring enableAutoSolve;
    std::wstring showDetails;
    bool hideShowDetails = false;
    std::wstring showReport;
    bool hideShowReport = false;
    std::wstring ok;
    std::wstring finalize;
    std::wstring ignore;
};

// One finding a task tells the host about; copied by value.
struct VidaRaridEntry
{
    static constexpr int kUnsetNumber = 99;
    // A finding that still waits for the user; every other state is a task's answer.
    static constexpr int kOpenState = 0;

    std::wstring vidaRaridId;
    std::wstring vidaRaridName;
    std::wstring id;
    std::wstring name;
    std::wstring description;
    std::wstring tag;
    std::wstring reportFilePath;
    bool automodePossible = false;
    bool automode = false;
    bool forceManual = false;
    int type = kUnsetNumber;
    int state = kUnsetNumber;
    bool resetable = false;
    VidaRaridButtons buttons;

    // Open (state 0, or none set): only an open entry offers Solve.
    [[nodiscard]] bool IsOpen() const { return state == kOpenState || state == kUnsetNumber; }
    // Turns the entry into the task's answer in that state. An answer that is
    // not open loses its Solve, so the message showing it offers nothing that
    // would do the same again; one open again (a failure) keeps it.
    void SetAnswerState(int answerState)
    {
        state = answerState;
        if (!IsOpen())
            buttons.solve.clear();
    }

    [[nodiscard]] CString ToXML() const;
    // Fields missing from the text keep their defaults; text that is no entry
    // document gives the default entry.
    [[nodiscard]] static VidaRaridEntry ReadXML(const CString& text);
};

// What a task is, as its settings document tells the host; set by the task
// class's constructor.
struct VidaRaridDescriptor
{
    std::wstring id;
    std::wstring nameTextId;        // a Texts.ini key
    std::wstring descriptionTextId; // a Texts.ini key
    std::wstring checkModuleName;
    bool automode = true;
    bool forbidden = false;
    bool automodeDefaultActive = false;

    [[nodiscard]] CString ToXML() const;
};
