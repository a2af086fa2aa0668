#pragma once
// The two sides of a vidararid task, as the tray's outside vidararid host sees
// them. The host collects a module's tasks (IVidaRaridHolder), asks each for
// its settings, starts it with its entry sink, hands user actions back and
// stops it before the module object is released:
//
//   int length = task->GetSettingsAsXML(nullptr, 0);   // then again with a buffer
//   task->Start(sink);            // sink->ReceiveEntry(xml, length) for every entry
//   task->OnEntryAction1(xml, length);                   // an entry as the task sent it
//   task->Stop();
//
// Entries and settings travel as SimpleXMLElement documents in byte form (one
// UTF-8 byte per character, VidaRaridRecords.h). The tables are in the order
// the outside host calls their slots: never reorder them.

// The host's receiver of a task's entries.
class IVidaRaridHost
{
  public:
    virtual ~IVidaRaridHost() = default;
    // One entry document of length characters (no terminator required). Called
    // on the task's inform worker, one entry at a time, in the order the task
    // sent them, and never after the task's Stop has returned. A host that set
    // itself as the task's sink (SetHostEntrySink) also gets the entries of
    // SendEntryToHostNow, on the sending thread, until it clears the sink.
    virtual void ReceiveEntry(const wchar_t* entryXml, int length) = 0;
};

// A module's vidararid task. The module object owns its tasks and deletes them
// through this interface.
class IVidaZuzevUdiruv
{
  public:
    virtual ~IVidaZuzevUdiruv() = default;
    // The descriptor document; copies at most length characters, without a
    // terminator, when the buffer is not null. Answers the whole length.
    virtual int GetSettingsAsXML(wchar_t* buffer, int length) = 0;
    // False while the task runs already, or when it cannot start.
    virtual bool Start(IVidaRaridHost* host) = 0;
    // Ends the task's workers and forgets the host; always true.
    virtual bool Stop() = 0;
    // A user action on an entry the task sent (which action is which is the host's choice).
    virtual bool OnEntryAction1(const wchar_t* entryXml, int length) = 0;
    virtual bool OnEntryAction2(const wchar_t* entryXml, int length) = 0;
    virtual bool OnEntryAction3(const wchar_t* entryXml, int length) = 0;
};
