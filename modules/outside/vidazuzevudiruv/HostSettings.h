#pragma once
// The host's document, settings.xml in <UserContentPath>\VidaZuzevUdiruvCheckModule\,
// which the cockpit's options page reads and edits too:
//
//   <SimpleXMLElement>
//   	<profile>0</profile>                     0 warn, 1 scan, 2 off
//   	<settings>
//   		<TrashFileCleanerVidaRarid>          one element per task, named by its id
//   			<CheckModuleName>Junksweep</CheckModuleName>
//   			<ids_name>...</ids_name> <ids_description>...</ids_description>
//   			<automodepossible>1</automodepossible>
//   			<disable>0</disable> <autosolve>0</autosolve>
//   			<Events> <event>...</event> ... </Events>
//   		</TrashFileCleanerVidaRarid>
//   	</settings>
//   </SimpleXMLElement>
//
// Every read-modify-write goes through Update, which holds a named mutex so the
// tray's host and the main program's settings wizard never write over each
// other, reads the file again and writes it whole (read back before it replaces
// the old one). A file that does not read as this document is kept aside, never
// lost, and a fresh one is used.
#include "foundation/xml/SimpleXMLElement.h"
#include "framework/vidararid/VidaRaridRecords.h"

#include <functional>
#include <string>

namespace vidazuzevudiruv
{
constexpr int kProfileWarn = 0;
constexpr int kProfileScan = 1;
constexpr int kProfileOff = 2;
// Before the wizard ran: report only.
constexpr int kDefaultProfile = kProfileWarn;
// Notifications kept per task in "Events".
constexpr size_t kMaxEvents = 20;

// What the settings say of one task.
struct TaskChoice
{
    bool disable = false;
    bool autosolve = false;
    bool automodePossible = false;
};

// Reads GetSettingsAsXML's document; an empty id when it is none, or one that
// cannot name an element.
[[nodiscard]] VidaRaridDescriptor ReadTaskDescriptor(const std::wstring& text);

class HostSettings
{
  public:
    explicit HostSettings(std::wstring path);

    // Runs change on the document as it is on disk now and writes it back when
    // change answers true. A missing file starts as a fresh document; one that
    // does not read as the document is copied aside first (its path in the
    // trace). False when the file could not be written.
    bool Update(const std::function<bool(SimpleXMLElement& document, SimpleXMLElement& settings)>& change);
    // Reads the document; a missing or damaged file reads as a fresh one (not written).
    void Read(const std::function<void(SimpleXMLElement& document, SimpleXMLElement& settings)>& reader) const;

    [[nodiscard]] int Profile() const;
    // Stores the profile and sets every task's choice to match it: warn watches
    // without solving, scan watches and solves where the task allows, off stops
    // all. False for a profile out of range (nothing changes) or a failed write.
    bool SetProfile(int profile);
    // Adds the task's element when missing, with the choice the stored profile
    // gives; refreshes its texts. Its choice as stored afterwards.
    TaskChoice EnsureTask(const VidaRaridDescriptor& descriptor);
    [[nodiscard]] TaskChoice Choice(const std::wstring& taskId) const;
    // Appends the entry to the task's "Events", keeping the last kMaxEvents.
    void AddEvent(const std::wstring& taskId, const VidaRaridEntry& entry);

    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    // The file's last write time, 0 when it is missing: the host reads the
    // choices again when it changes.
    [[nodiscard]] ULONGLONG WriteStamp() const;

  private:
    std::wstring m_path;
};

// The choice a profile gives a task that allows solving by itself or not.
[[nodiscard]] TaskChoice ChoiceForProfile(int profile, bool automodePossible);
} // namespace vidazuzevudiruv
