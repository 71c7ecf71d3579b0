// SPDX-License-Identifier: MIT
#pragma once

#include <QValidator>

#include <functional>

// Refuses every edit that would leave a text the rule refuses, typed or pasted alike: the field
// keeps what it held.
class RefusingValidator : public QValidator {
    Q_OBJECT

public:
    RefusingValidator(std::function<bool(const QString&)> refused, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    std::function<bool(const QString&)> refused_;
};
