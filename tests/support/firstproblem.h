// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

// Runs a person's steps in order and stops at the first that goes wrong, so that no key is
// pressed into a window a failed click never reached. Its problem, or empty when none went wrong.
inline QString FirstProblem(std::initializer_list<std::function<QString()>> steps) {
    for (const std::function<QString()>& step : steps) {
        QString problem = step();
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}
