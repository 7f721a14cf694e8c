// Caches of fonts, palettes and pictures that must not outlive the
// application that made them: a QFont or QPalette let go after its
// application is gone reaches into Qt's font and style data already freed.
#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace morvane {

// Runs a cache's forgetting when each application ends.
class ForgetAtApplicationEnd {
public:
    explicit ForgetAtApplicationEnd(void (*forget)()) : forget_(forget) {}

    // Called at each use of the cache: the first use under an application
    // has the forgetting run when that application ends. The application is
    // watched as an object, not by its address: one made after another has
    // ended may be given the same address, and must be armed for all the same.
    void cover_current_application() {
        QCoreApplication* current = QCoreApplication::instance();
        if (current && covered_ != current) cover(current);
    }

private:
    void cover(QCoreApplication* application);

    void (*forget_)();
    QPointer<QCoreApplication> covered_;
};

// The one Holder of a cache, made at its first use, whose `forget` runs
// when each application that used it ends.
template <class Holder>
Holder& held_for_application(void (*forget)()) {
    static Holder held;
    static ForgetAtApplicationEnd forgetting(forget);
    forgetting.cover_current_application();
    return held;
}

}  // namespace morvane
