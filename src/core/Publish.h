// How every observable controller and view model changes a published field: the shared
// willChange() first (views read the old state there), then the value, then the field's own
// signal. Equal values are published too; observers rely on hearing every assignment.
#pragma once

#include <QObject>
#include <type_traits>
#include <utility>

template<class Owner, class T>
void publish(Owner &owner, T &field, const std::type_identity_t<T> &value, void (Owner::*changed)())
{
    Q_EMIT owner.willChange();
    field = value;
    Q_EMIT(owner.*changed)();
}
