#pragma once
// Keeping the PC awake while the tool works unattended: Windows' idle sleep would stop
// the relisting loop for the night. The display may still turn off.
struct keep_system_awake {
    // Asks Windows, for the calling thread, to keep the system awake.
    keep_system_awake();
    // Takes the request back: the idle sleep may come again.
    ~keep_system_awake();
    keep_system_awake(const keep_system_awake&) = delete;
    keep_system_awake& operator=(const keep_system_awake&) = delete;
};
