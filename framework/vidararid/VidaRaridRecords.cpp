/*
 * Turns task entries and task descriptors into XML documents and reads entries back. Plain fields
 * are written and read one by one by element name, while the buttons go through one table that
 * serves both directions. Reading starts from a default entry and overwrites only what the
 * document holds, so a shorter document still gives a usable record. Descriptors are only written
 * here.
 */
#include "framework/vidararid/VidaRaridRecords.h"

#include "foundation/xml/SimpleXMLElement.h"

namespace
{
// The document level: the declaration line, no indent, UTF-8 bytes.
const CString kDocumentIndent;
constexpr bool kByteForm = true;

constexpr wchar_t kButtonsElement[] = L"Buttons";

CString Text(const std::wstring& text)
{
    // The length is passed along, so a null character inside the text does not cut it short.
    return CString(text.c_str(), static_cast<int>(text.size()));
}

std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The buttons in the order they are written; each is a text (left out when
// empty) or a flag (left out when false).
struct ButtonField
{
    // Exactly one of the two member pointers is set in a row. ReadButtons takes a row without text
    // for a flag and follows that pointer unchecked, so a row with neither would crash.
    const wchar_t* element;
    std::wstring VidaRaridButtons::*text;
    bool VidaRaridButtons::*flag;
};

// A new button needs its member and one row here; writer and reader both walk this table. The row
// order is the order of the elements in the document.
const ButtonField kButtonFields[] = {
    {L"Solve", &VidaRaridButtons::solve, nullptr},
    {L"DontShowAgain", &VidaRaridButtons::dontShowAgain, nullptr},
    {L"ShowAgain", &VidaRaridButtons::showAgain, nullptr},
    {L"SetAuto", &VidaRaridButtons::setAuto, nullptr},
    {L"Reset", &VidaRaridButtons::reset, nullptr},
    {L"DisableCheck", &VidaRaridButtons::disableCheck, nullptr},
    {L"EnableCheck", &VidaRaridButtons::enableCheck, nullptr},
    {L"DisableAutoSolve", &VidaRaridButtons::disableAutoSolve, nullptr},
    {L"EnableAutoSolve", &VidaRaridButtons::enableAutoSolve, nullptr},
    {L"ShowDetails", &VidaRaridButtons::showDetails, nullptr},
    {L"HideShowDetails", nullptr, &VidaRaridButtons::hideShowDetails},
    {L"ShowReport", &VidaRaridButtons::showReport, nullptr},
    {L"HideShowReport", nullptr, &VidaRaridButtons::hideShowReport},
    {L"Ok", &VidaRaridButtons::ok, nullptr},
    {L"Finalize", &VidaRaridButtons::finalize, nullptr},
    {L"Ignore", &VidaRaridButtons::ignore, nullptr},
};

void WriteButtons(SimpleXMLElement& root, const VidaRaridButtons& buttons)
{
    // Made even when no button is set; the value false is then its only content.
    SimpleXMLElement* element = root.AddChild(kButtonsElement, false);
    for (const ButtonField& field : kButtonFields)
    {
        // An entry with solve "Free space" and hideShowReport true gets just the elements Solve
        // and HideShowReport. After SetAnswerState has cleared solve for an answered entry, its
        // Solve element is left out here.
        if (field.text && !(buttons.*field.text).empty())
            element->AddChild(field.element, Text(buttons.*field.text));
        else if (field.flag && buttons.*field.flag)
            element->AddChild(field.element, true);
    }
}

// Reads of one element, leaving the field alone when the element is missing.
void ReadText(SimpleXMLElement& parent, const wchar_t* element, std::wstring& field)
{
    // An element that is present overwrites the field even when its value is empty; only a missing
    // one keeps the default.
    if (SimpleXMLElement* child = parent.FindChild(element))
        field = Text(child->GetValue());
}

void ReadNumber(SimpleXMLElement& parent, const wchar_t* element, int& field)
{
    // Without a state element the field stays at kUnsetNumber (99), which IsOpen counts as open.
    if (SimpleXMLElement* child = parent.FindChild(element))
        field = child->GetValueInt();
}

void ReadFlag(SimpleXMLElement& parent, const wchar_t* element, bool& field)
{
    if (SimpleXMLElement* child = parent.FindChild(element))
        field = child->GetValueBool();
}

void ReadButtons(SimpleXMLElement& element, VidaRaridButtons& buttons)
{
    for (const ButtonField& field : kButtonFields)
    {
        if (field.text)
            ReadText(element, field.element, buttons.*field.text);
        else
            ReadFlag(element, field.element, buttons.*field.flag);
    }
}
} // namespace

// The element names are the contract with ReadXML: rename one here and the reader silently keeps
// that field's default. Numbers and flags are written even when unset, so an untouched type goes
// out as 99.
CString VidaRaridEntry::ToXML() const
{
    SimpleXMLElement root;
    root.AddChild(L"vidararidid", Text(vidaRaridId));
    root.AddChild(L"vidararidname", Text(vidaRaridName));
    root.AddChild(L"name", Text(name));
    root.AddChild(L"id", Text(id));
    root.AddChild(L"description", Text(description));
    root.AddChild(L"type", type);
    root.AddChild(L"state", state);
    root.AddChild(L"tag", Text(tag));
    root.AddChild(L"reportfilepath", Text(reportFilePath));
    root.AddChild(L"automodepossible", automodePossible);
    root.AddChild(L"automode", automode);
    root.AddChild(L"resetable", resetable);
    root.AddChild(L"forcemanual", forceManual);
    WriteButtons(root, buttons);
    return root.ToXML(kDocumentIndent, kByteForm);
}

VidaRaridEntry VidaRaridEntry::ReadXML(const CString& text)
{
    VidaRaridEntry entry;
    // The reads below look elements up by name, so their order need not match the order ToXML
    // writes.
    SimpleXMLElement document(SimpleXMLElement::kFromText, text);
    ReadText(document, L"name", entry.name);
    ReadText(document, L"vidararidid", entry.vidaRaridId);
    ReadText(document, L"vidararidname", entry.vidaRaridName);
    ReadText(document, L"id", entry.id);
    ReadText(document, L"description", entry.description);
    ReadText(document, L"tag", entry.tag);
    ReadText(document, L"reportfilepath", entry.reportFilePath);
    ReadNumber(document, L"type", entry.type);
    ReadNumber(document, L"state", entry.state);
    ReadFlag(document, L"automodepossible", entry.automodePossible);
    ReadFlag(document, L"automode", entry.automode);
    ReadFlag(document, L"resetable", entry.resetable);
    ReadFlag(document, L"forcemanual", entry.forceManual);
    // In an entry written without buttons this element is found but has no children, so each
    // lookup fails and all buttons stay empty or false.
    if (SimpleXMLElement* buttons = document.FindChild(kButtonsElement))
        ReadButtons(*buttons, entry.buttons);
    return entry;
}

// CVidaZuzevUdiruv::GetSettingsAsXML copies this text into the caller's buffer and returns its
// full length.
CString VidaRaridDescriptor::ToXML() const
{
    SimpleXMLElement root;
    // The name and description go out as text keys, not as the texts themselves.
    root.AddChild(L"ids_name", Text(nameTextId));
    root.AddChild(L"id", Text(id));
    root.AddChild(L"ids_description", Text(descriptionTextId));
    root.AddChild(L"checkmodulename", Text(checkModuleName));
    // InformHost copies this same value into the automodePossible of each entry it queues, so the
    // two documents agree.
    root.AddChild(L"automode", automode);
    root.AddChild(L"forbidden", forbidden);
    root.AddChild(L"automodedefaultactive", automodeDefaultActive);
    return root.ToXML(kDocumentIndent, kByteForm);
}
