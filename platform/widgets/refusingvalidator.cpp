// SPDX-License-Identifier: MIT
#include "platform/widgets/refusingvalidator.h"

#include <utility>

RefusingValidator::RefusingValidator(std::function<bool(const QString&)> refused, QObject* parent)
    : QValidator(parent)
    , refused_(std::move(refused)) {}

QValidator::State RefusingValidator::validate(QString& input, int&) const {
    return refused_(input) ? Invalid : Acceptable;
}
