/*
 * Collects raw key records from the keyboard devices and turns them into an answer for a boot
 * prompt. Reader threads wait on their devices and put records into a ring under its lock; the
 * prompting thread takes them out, keeps modifier state per keyboard unit and maps make codes to
 * characters. Starting and stopping share m_busy, which is polled with a time limit, and m_stop,
 * which asks the readers to leave their loops. The ring has to exist before a reader runs and may
 * be freed only after the readers have ended.
 */
#include "bootcompact/core/Keyboard.h"

#include "bootcompact/core/Text.h"

namespace bootcompact
{
namespace
{
struct ScanCode
{
    uint16_t makeCode;
    wchar_t plain;
    wchar_t shifted;
};
// Keys absent here, such as the function keys, give character 0, which AnswerFor takes as an
// abort. The last three rows are the keypad's minus, plus and star, the same with or without
// Shift.
const ScanCode kScanCodes[] = {
    {0x01, 27, 27},      {0x1C, 13, 13},     {0x0E, 8, 8},        {0x39, L' ', L' '}, {0x1E, L'a', L'A'},
    {0x30, L'b', L'B'},  {0x2E, L'c', L'C'}, {0x20, L'd', L'D'},  {0x12, L'e', L'E'}, {0x21, L'f', L'F'},
    {0x22, L'g', L'G'},  {0x23, L'h', L'H'}, {0x17, L'i', L'I'},  {0x24, L'j', L'J'}, {0x25, L'k', L'K'},
    {0x26, L'l', L'L'},  {0x32, L'm', L'M'}, {0x31, L'n', L'N'},  {0x18, L'o', L'O'}, {0x19, L'p', L'P'},
    {0x10, L'q', L'Q'},  {0x13, L'r', L'R'}, {0x1F, L's', L'S'},  {0x14, L't', L'T'}, {0x16, L'u', L'U'},
    {0x2F, L'v', L'V'},  {0x11, L'w', L'W'}, {0x2D, L'x', L'X'},  {0x15, L'y', L'Y'}, {0x2C, L'z', L'Z'},
    {0x02, L'1', L'!'},  {0x03, L'2', L'@'}, {0x04, L'3', L'#'},  {0x05, L'4', L'$'}, {0x06, L'5', L'%'},
    {0x07, L'6', L'^'},  {0x08, L'7', L'&'}, {0x09, L'8', L'*'},  {0x0A, L'9', L'('}, {0x0B, L'0', L')'},
    {0x29, L'`', L'~'},  {0x0C, L'-', L'_'}, {0x0D, L'=', L'+'},  {0x1A, L'[', L'{'}, {0x1B, L']', L'}'},
    {0x2B, L'\\', L'|'}, {0x27, L';', L':'}, {0x28, L'\'', L'"'}, {0x33, L',', L'<'}, {0x34, L'.', L'>'},
    {0x35, L'/', L'?'},  {0x4A, L'-', L'-'}, {0x4E, L'+', L'+'},  {0x37, L'*', L'*'},
};
// Catches a row lost or added by accident while editing; change the number together with the
// table.
static_assert(sizeof(kScanCodes) / sizeof(kScanCodes[0]) == 54);

constexpr uint16_t kCtrlCode = 0x1D;
constexpr uint16_t kAltCode = 0x38;
constexpr uint16_t kLeftShiftCode = 0x2A;
constexpr uint16_t kRightShiftCode = 0x36;
constexpr uint16_t kNumLockCode = 0x45;
constexpr wchar_t kEscape = 27;
constexpr uint32_t kBusyLimitMs = 8000;
constexpr uint32_t kReaderEndLimitMs = 2000;
// Counted over a reader's whole life, since a good read does not reset the count. The 129th error
// ends the reader, after 128 pauses of one second.
constexpr int kMaxReadErrors = 128;
constexpr uint32_t kReadErrorPauseMs = 1000;
constexpr uint32_t kLightMs = 100;
// Five rounds of three lights at 100 ms add about 1.5 seconds of start-up per keyboard.
constexpr int kLightRounds = 5;
constexpr uint16_t kScrollLockLight = 1;
constexpr uint16_t kNumLockLight = 2;
constexpr uint16_t kCapsLockLight = 4;
} // namespace

// The extended prefix plays no part in the lookup, so both Enter keys give 13. Example: make code
// 0x03 gives '2', or '@' with shift.
wchar_t KeyCharacter(uint16_t makeCode, bool shift)
{
    for (const ScanCode& code : kScanCodes)
    {
        if (code.makeCode == makeCode)
            return shift ? code.shifted : code.plain;
    }
    return 0;
}

PromptAnswer AnswerFor(const KeyResult& key)
{
    // Has to come before the character test: a time-out carries character 0 and is a success
    // status in NT, so it would otherwise end as an abort.
    if (key.status == kTimeout)
        return PromptAnswer::GoOn;
    // Tested ahead of the general failure check, which would turn a missing queue into GoOn.
    if (key.status == kInvalidHandle)
        return PromptAnswer::Abort;
    if (Failed(key.status))
        return PromptAnswer::GoOn;
    if (key.character == 0 || key.character == kEscape)
        return PromptAnswer::Abort;
    if ((key.character == L'c' || key.character == L'C') && (key.modifiers & (kRightCtrl | kLeftCtrl)))
        return PromptAnswer::Abort;
    return PromptAnswer::GoOn;
}

// May be called again: an existing ring is kept with its records. If the ring cannot be allocated,
// the lock stays created and the next call reuses it.
NtStatus KeyQueue::Create()
{
    if (m_ring)
        return kSuccess;
    if (!m_lock.created)
    {
        const NtStatus status = CreateLockWithRetries(m_layer, &m_lock);
        if (Failed(status))
            return status;
    }
    m_ring = static_cast<KeyRecord*>(m_layer.Alloc(kQueueStep * sizeof(KeyRecord)));
    if (!m_ring)
        return kNoMemory;
    m_capacity = kQueueStep;
    m_count = m_read = m_write = 0;
    return kSuccess;
}

void KeyQueue::Destroy()
{
    if (m_ring)
    {
        // The hold ends with this block, so the lock is released before LockDelete removes it.
        LockHold hold(m_layer, &m_lock);
        m_layer.Free(m_ring);
        m_ring = nullptr;
        m_capacity = m_count = m_read = m_write = 0;
    }
    if (m_lock.created)
        m_layer.LockDelete(&m_lock);
    m_lock.created = false;
}

// The caller must hold the lock. On failure the old ring is left untouched. Growth goes in steps
// of 64 and 8192 itself is refused, so the largest ring has 8128 entries.
bool KeyQueue::GrowLocked()
{
    const uint32_t grown = m_capacity + kQueueStep;
    if (grown >= kQueueLimit)
        return false;
    auto* ring = static_cast<KeyRecord*>(m_layer.Alloc(grown * sizeof(KeyRecord)));
    if (!ring)
        return false;
    // Copies in reading order, which undoes the wrap. With 64 full entries and m_read at 10,
    // entries 10 to 63 land at 0 to 53 and entries 0 to 9 at 54 to 63; writing goes on at 64.
    for (uint32_t i = 0; i < m_count; ++i)
        ring[i] = m_ring[(m_read + i) % m_capacity];
    m_layer.Free(m_ring);
    m_ring = ring;
    m_read = 0;
    m_write = m_count;
    m_capacity = grown;
    return true;
}

bool KeyQueue::Put(const KeyRecord& record)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held() || !m_ring)
        return false;
    // Fullness is judged by m_count, because m_read equals m_write both in a full and in an empty
    // ring.
    if (m_count == m_capacity && !GrowLocked())
        return false;
    m_ring[m_write] = record;
    m_write = (m_write + 1) % m_capacity;
    ++m_count;
    ++m_added;
    return true;
}

// False covers an empty queue, a missing ring and a lock that was not obtained; the record is not
// written then.
bool KeyQueue::Take(KeyRecord* record)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held() || !m_ring || m_count == 0)
        return false;
    *record = m_ring[m_read];
    m_read = (m_read + 1) % m_capacity;
    --m_count;
    ++m_taken;
    return true;
}

// Empties the ring but keeps its grown capacity.
void KeyQueue::Clear()
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held() || !m_ring)
        return;
    FillBytes(m_ring, 0, m_capacity * sizeof(KeyRecord));
    m_count = m_read = m_write = 0;
    m_added = m_taken = 0;
}

bool KeyboardInput::WaitWhileBusy()
{
    uint32_t waited = 0;
    // Polls in steps of 55 ms, so a flag that stays set is given up after 146 polls, or 8030 ms.
    while (m_busy && waited < kBusyLimitMs)
    {
        m_layer.Delay(kReaderPollMs);
        waited += kReaderPollMs;
    }
    return !m_busy;
}

// Any failure leaves m_count as it was, so a bad read cannot lose keyboards already found.
void KeyboardInput::ReadKeyboardCount()
{
    uint32_t count = 0;
    uint32_t type = 0;
    uint32_t size = sizeof(count);
    const NtStatus status = m_layer.RegReadValue(kKeyboardCountKey, L"Count", &type, &count, &size);
    if (Failed(status) || type != kRegDword || size != sizeof(count))
    {
        m_log.Line(3, "NtGetRegDwordW failed: 0x%08X",
                   static_cast<uint32_t>(Failed(status) ? status : kObjectTypeMismatch));
        return;
    }
    // m_readers and m_modifiers have 32 slots, so a registry count of 40 is cut to 32.
    if (count > kMaxKeyboards)
        count = kMaxKeyboards;
    // A keyboard that went away keeps its slot: the count never shrinks.
    if (static_cast<int>(count) > m_count)
    {
        m_log.Line(12, "increment KeyboardCount from %d to %d", m_count, static_cast<int>(count));
        m_count = static_cast<int>(count);
    }
}

// Doubles as a test of the device: false, which makes Start close it, comes only from failing to
// read the lights. A failure to set them just ends the blinking.
bool KeyboardInput::CheckLights(Handle device)
{
    uint16_t before = 0;
    NtStatus status = m_layer.KeyboardLights(device, false, &before);
    if (Failed(status))
    {
        m_log.Line(3, "NtKeyBoardCheck failed: 0x%08X", static_cast<uint32_t>(status));
        return false;
    }
    const uint16_t sequence[] = {kNumLockLight, kCapsLockLight, kScrollLockLight};
    bool setting = true;
    for (int round = 0; round < kLightRounds && setting; ++round)
    {
        for (uint16_t light : sequence)
        {
            uint16_t lights = light;
            if (Failed(m_layer.KeyboardLights(device, true, &lights)))
            {
                // The break leaves the inner loop only; this flag ends the rounds as well.
                setting = false;
                break;
            }
            m_layer.Delay(kLightMs);
        }
    }
    (void)m_layer.KeyboardLights(device, true, &before);
    return true;
}

// Reports no result, so callers look at Running(). A keyboard that fails is logged and its slot
// left empty, while the others still start.
void KeyboardInput::Start()
{
    m_log.Line(12, "Start NtStartInputThreads");
    if (!WaitWhileBusy() || m_running)
        return;
    m_busy = true;
    // Must be cleared before the first thread starts, or a reader would leave its loop at once.
    m_stop = false;
    if (Failed(m_queue.Create()))
    {
        m_busy = false;
        return;
    }
    FillBytes(m_readers, 0, sizeof(m_readers));
    FillBytes(m_modifiers, 0, sizeof(m_modifiers));
    ReadKeyboardCount();
    // m_count can rise inside the loop through ReadKeyboardCount, so a keyboard that appears late
    // is still opened in this pass.
    for (int i = 0; i < m_count && i < kMaxKeyboards; ++i)
    {
        Reader& reader = m_readers[i];
        // Owner and index are filled in before ThreadStart because the new thread reads them
        // straight away.
        reader.owner = this;
        reader.index = i;
        NtStatus status = m_layer.KeyboardOpen(i, &reader.device);
        if (Failed(status))
        {
            wchar_t name[64];
            FormatText(name, 64, L"\\Device\\KeyboardClass%d", i);
            m_log.Line(3, "NtCreateFile %ls failed: 0x%08X", name, static_cast<uint32_t>(status));
            reader.device = nullptr;
        }
        else if (!CheckLights(reader.device))
        {
            m_layer.KeyboardClose(reader.device);
            reader.device = nullptr;
        }
        else
        {
            status = m_layer.ThreadStart(&KeyboardInput::ReaderProc, &reader, &reader.thread);
            if (Failed(status))
            {
                m_log.Line(3, "NtStartUserThread %d failed: 0x%08X", i, static_cast<uint32_t>(status));
                m_layer.KeyboardClose(reader.device);
                reader.device = nullptr;
                reader.thread = nullptr;
            }
            else
            {
                m_log.Line(12, "NtStartUserThread %d success", i);
            }
        }
        ReadKeyboardCount();
        // Keyboards that come up late at boot (USB) raise the count a few seconds after the first.
        if (i == 0 && m_count <= 2)
        {
            // The waits depend on the count: three keyboards wait not at all, two wait 2 seconds,
            // and a single one up to 2 + 4 + 4 = 10 seconds.
            m_layer.Delay(2000);
            ReadKeyboardCount();
            if (m_count <= 1)
            {
                m_layer.Delay(4000);
                ReadKeyboardCount();
            }
            if (m_count < 2)
            {
                m_layer.Delay(4000);
                ReadKeyboardCount();
            }
        }
    }
    // Follows the keyboards counted, not the readers started, so Stop still frees the queue when
    // no device could be opened.
    m_running = m_count > 0;
    m_busy = false;
}

uint32_t KeyboardInput::ReaderProc(void* argument)
{
    Reader& reader = *static_cast<Reader*>(argument);
    return reader.owner->ReadKeys(reader);
}

// Returns the number of records queued, or 0xFFFFFFFF when too many read errors ended the loop.
uint32_t KeyboardInput::ReadKeys(Reader& reader)
{
    m_log.Line(12, "enter WaitForInputThreadProc %d", reader.index);
    uint32_t queued = 0;
    int errors = 0;
    bool failed = false;
    while (!m_stop)
    {
        KeyRecord record{};
        const NtStatus status = m_layer.KeyboardRead(reader.device, &record, kReaderReadMs);
        // The short read limit brings the loop back to m_stop on an idle keyboard; a time-out is
        // not counted as an error.
        if (status == kTimeout)
            continue;
        if (Failed(status))
        {
            if (errors == 0)
                m_log.Line(3, "Error Read the KeyboadClass%d device (ntStatus = 0x%08X)", reader.index,
                           static_cast<uint32_t>(status));
            if (++errors > kMaxReadErrors)
            {
                m_log.Line(3, "Max Error reached while Read the KeyboadClass%d device (ntStatus = 0x%08X)",
                           reader.index, static_cast<uint32_t>(status));
                failed = true;
                break;
            }
            m_layer.Delay(kReadErrorPauseMs);
            continue;
        }
        if (record.flags & kKeyBreak)
            m_log.Line(12, "  add KeyCode 0x%08X (%s) KBD:%d", record.makeCode, "up", reader.index);
        if (m_queue.Put(record))
        {
            ++queued;
        }
        else if (!m_dropLogged)
        {
            // Shared by the readers and not reset, so just the first drops reach the log instead
            // of a line per lost key.
            m_dropLogged = true;
            m_log.Line(3, "Key record of KeyboadClass%d dropped: the key queue is full", reader.index);
        }
    }
    m_log.Line(12, "exit WaitForInputThreadProc %d", reader.index);
    return failed ? 0xFFFFFFFF : queued;
}

void KeyboardInput::Stop()
{
    if (!WaitWhileBusy() || !m_running)
        return;
    m_busy = true;
    // Set once for all readers, so they wind down side by side while the loop below waits for them
    // in turn.
    m_stop = true;
    bool allEnded = true;
    for (int i = 0; i < kMaxKeyboards; ++i)
    {
        Reader& reader = m_readers[i];
        if (reader.thread)
        {
            uint32_t code = kStillActive;
            NtStatus status = kSuccess;
            uint32_t waited = 0;
            for (;;)
            {
                status = m_layer.ThreadExitCode(reader.thread, &code);
                // The exit code is read before the limit is tested, so a reader gets a last look
                // after the final delay, at 2035 ms.
                if (Failed(status) || code != static_cast<uint32_t>(kStillActive) || waited >= kReaderEndLimitMs)
                    break;
                m_layer.Delay(kReaderPollMs);
                waited += kReaderPollMs;
            }
            if (Failed(status) || code == static_cast<uint32_t>(kStillActive))
            {
                m_log.Line(3, "NtWaitForExitThread %d failed: 0x%08X", i,
                           static_cast<uint32_t>(Failed(status) ? status : kTimeout));
                allEnded = false;
            }
            m_layer.HandleClose(reader.thread);
            reader.thread = nullptr;
        }
        if (reader.device)
            m_layer.KeyboardClose(reader.device);
        reader.device = nullptr;
    }
    // A reader that has not ended may still put a record: its ring stays.
    if (allEnded)
        m_queue.Destroy();
    m_running = false;
    m_busy = false;
}

// Modifier bits are kept, so a Ctrl press that WaitForKey has already taken still counts.
void KeyboardInput::EmptyQueue()
{
    m_queue.Clear();
}

KeyResult KeyboardInput::WaitForKey(uint32_t limitMs)
{
    if (!m_queue.Exists())
        return KeyResult{kInvalidHandle, 0, 0};
    const uint64_t start = m_layer.NowMs();
    for (;;)
    {
        KeyRecord record{};
        // Queued records are drained before the clock is checked, so even a limit of 0 returns a
        // key press that is already waiting.
        while (m_queue.Take(&record))
        {
            // The unit indexes m_modifiers; a number out of range shares slot 0.
            const uint32_t unit = record.unit < kMaxKeyboards ? record.unit : 0;
            const bool released = (record.flags & kKeyBreak) != 0;
            const bool extended = (record.flags & kKeyE0) != 0;
            uint32_t& state = m_modifiers[unit];
            // Pause sends its codes with the E1 prefix, among them 0x1D and 0x45, which would
            // otherwise be taken for Ctrl and Num Lock.
            if (!(record.flags & kKeyE1))
            {
                uint32_t bit = 0;
                if (record.makeCode == kCtrlCode)
                    bit = extended ? kRightCtrl : kLeftCtrl;
                else if (record.makeCode == kAltCode)
                    bit = extended ? kRightAlt : kLeftAlt;
                else if (record.makeCode == kLeftShiftCode || record.makeCode == kRightShiftCode)
                    bit = kShift;
                if (bit)
                    state = released ? (state & ~bit) : (state | bit);
                if (record.makeCode == kNumLockCode && !released)
                    state ^= kNumLock;
            }
            // A release changes the modifier state but does not end the wait.
            if (released)
                continue;
            // A modifier's own press is returned too, with character 0. kExtendedKey goes into the
            // result and not into the stored state. Example: with Shift held, 0x02 gives '!' and
            // modifiers 0x10.
            return KeyResult{kSuccess, KeyCharacter(record.makeCode, (state & kShift) != 0),
                             state | (extended ? kExtendedKey : 0)};
        }
        if (m_layer.NowMs() - start >= limitMs)
            return KeyResult{kTimeout, 0, 0};
        m_layer.Delay(kKeyPollMs);
    }
}
} // namespace bootcompact
