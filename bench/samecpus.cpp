// SPDX-License-Identifier: MIT
#include "bench/samecpus.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace {

cpu_set_t Only(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

// Every thread of the process, also those it has started since.
void Place(qint64 pid, const cpu_set_t& set) {
    // A process that has already ended has no such directory, so the list is empty and the loop
    // does nothing.
    const QStringList threads =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        ::sched_setaffinity(thread.toInt(), sizeof set, &set);
}

} // namespace

SameCpus::SameCpus(const std::vector<std::vector<qint64>>& groups) {
    // On failure `cpus_` stays empty, which the destructor takes to mean that there is nothing to
    // put back.
    if (::sched_getaffinity(0, sizeof original_, &original_) != 0)
        return;
    // One CPU for the calling thread and one for each group: with CPUs 0 to 7 allowed and two
    // groups, `cpus_` becomes 7, 6, 5, the thread goes to 7 and the groups to 6 and 5.
    const std::size_t wanted = groups.size() + 1;
    // The last ones: a busy computer's other work tends to start on the first.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus_.size() < wanted; --cpu)
        if (CPU_ISSET(cpu, &original_))
            cpus_.push_back(cpu);
    if (cpus_.size() < wanted) {
        // A partial pick must not remain, since a filled `cpus_` tells the destructor and `cpus()`
        // that processes were moved.
        cpus_.clear();
        return;
    }
    const cpu_set_t probe = Only(cpus_[0]);
    ::sched_setaffinity(0, sizeof probe, &probe);
    for (std::size_t group = 0; group < groups.size(); ++group)
        for (const qint64 pid : groups[group]) {
            Place(pid, Only(cpus_[group + 1]));
            moved_.push_back(pid);
        }
}

SameCpus::~SameCpus() {
    if (cpus_.empty())
        return;
    ::sched_setaffinity(0, sizeof original_, &original_);
    for (const qint64 pid : moved_)
        Place(pid, original_);
}

QString SameCpus::cpus() const {
    QStringList taken;
    for (const int cpu : cpus_)
        taken.append(QString::number(cpu));
    return taken.join(QLatin1Char('/'));
}
