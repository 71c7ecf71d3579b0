#pragma once

#include <QByteArray>

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

// A program the benchmark starts and that tells it something on one line of its standard
// output before it gets on with its work: the far side's ports, the X server's display number,
// the floor's figures. Stopped when this goes; stopped by the kernel when the benchmark dies.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts `argv` (argv[0] a path, or a name looked up on PATH) and returns its first line,
    // without the line end; empty when it did not start or said nothing within `limit`.
    QByteArray start(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

    // Waits for it to end by itself; false when it had to be stopped after `limit`.
    bool wait(std::chrono::milliseconds limit);

private:
    void stop();

    pid_t pid_ = 0;
};
