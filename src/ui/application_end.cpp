#include "ui/application_end.h"

namespace morvane {

void ForgetAtApplicationEnd::cover(QCoreApplication* application) {
    covered_ = application;
    // Qt runs these as its application is destroyed, while its fonts and
    // styles still exist, and then drops them: each application is armed anew.
    qAddPostRoutine(forget_);
}

}  // namespace morvane
