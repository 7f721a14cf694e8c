#include "ui/picture_resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_pictures() { Q_INIT_RESOURCE(pictures); }

namespace morvane {

void register_picture_resources() {
    static const bool registered = (init_pictures(), true);
    (void)registered;
}

}  // namespace morvane
