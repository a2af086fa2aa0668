#pragma once
// Keys before Windows starts: one reader thread per keyboard class device
// (at most 32) puts the device's records into one shared ring, which the
// prompt takes from. Life: Start() opens the devices and starts the readers,
// EmptyQueue() drops what came before the question, WaitForKey() takes
// records until a key press, Stop() ends and joins the readers and frees the ring.
#include "bootcompact/core/Locking.h"
#include "bootcompact/core/NtLogfile.h"

namespace bootcompact
{
constexpr int kMaxKeyboards = 32;
constexpr uint32_t kQueueStep = 64;
constexpr uint32_t kQueueLimit = 8192;
constexpr uint32_t kKeyPollMs = 2;
constexpr uint32_t kKeyWaitMs = 5000;
constexpr uint32_t kReaderPollMs = 55;
constexpr uint32_t kReaderReadMs = 100;
constexpr wchar_t kKeyboardCountKey[] = L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Kbdclass\\Enum";

// Modifier state bits of a keyboard unit (0x100 is added for a key with the extended prefix).
constexpr uint32_t kRightAlt = 0x01;
constexpr uint32_t kLeftAlt = 0x02;
constexpr uint32_t kRightCtrl = 0x04;
constexpr uint32_t kLeftCtrl = 0x08;
constexpr uint32_t kShift = 0x10;
constexpr uint32_t kNumLock = 0x20;
constexpr uint32_t kExtendedKey = 0x100;

// The character of a make code on the US layout (0: none).
wchar_t KeyCharacter(uint16_t makeCode, bool shift);

struct KeyResult
{
    NtStatus status;    // kSuccess (a key press), kTimeout, kInvalidHandle (no queue)
    wchar_t character;  // 0 for a key without one
    uint32_t modifiers; // the unit's state bits
};

enum class PromptAnswer
{
    GoOn,
    Abort
};
// ESC, Ctrl+C, a key without a character or no key queue abort; a time-out,
// any other character or another failure go on.
PromptAnswer AnswerFor(const KeyResult& key);

class KeyQueue
{
  public:
    explicit KeyQueue(NtLayer& layer) : m_layer(layer) {}
    ~KeyQueue() { Destroy(); }
    KeyQueue(const KeyQueue&) = delete;
    KeyQueue& operator=(const KeyQueue&) = delete;
    NtStatus Create();
    void Destroy();
    [[nodiscard]] bool Exists() const { return m_ring != nullptr; }
    // Puts a record, growing a full ring once by 64 while it stays below 8192 entries.
    bool Put(const KeyRecord& record);
    bool Take(KeyRecord* record);
    void Clear();
    [[nodiscard]] uint32_t Capacity() const { return m_capacity; }

  private:
    bool GrowLocked();

    NtLayer& m_layer;
    LockSlot m_lock{};
    KeyRecord* m_ring = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    uint64_t m_added = 0;
    uint64_t m_taken = 0;
};

class KeyboardInput
{
  public:
    KeyboardInput(NtLayer& layer, NtLogfile& log) : m_layer(layer), m_log(log) {}
    ~KeyboardInput() { Stop(); }
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    void Start();
    void Stop();
    [[nodiscard]] bool Running() const { return m_running; }
    [[nodiscard]] int KeyboardCount() const { return m_count; }
    void EmptyQueue();
    KeyResult WaitForKey(uint32_t limitMs = kKeyWaitMs);

  private:
    struct Reader
    {
        KeyboardInput* owner;
        int index;
        Handle device;
        Handle thread;
    };
    static uint32_t ReaderProc(void* argument);
    uint32_t ReadKeys(Reader& reader);
    void ReadKeyboardCount();
    bool CheckLights(Handle device);
    bool WaitWhileBusy();

    NtLayer& m_layer;
    NtLogfile& m_log;
    KeyQueue m_queue{m_layer};
    Reader m_readers[kMaxKeyboards]{};
    int m_count = 0;
    uint32_t m_modifiers[kMaxKeyboards]{};
    volatile bool m_stop = false;
    volatile bool m_busy = false;
    bool m_running = false;
    volatile bool m_dropLogged = false;
};
} // namespace bootcompact
