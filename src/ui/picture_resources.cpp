/*
 * Decodes each picture path once into a map kept for the whole run, registering the resource table
 * before the first decode.
 */
#include "ui/picture_resources.h"

#include <QString>
#include <QtCore/qglobal.h>
#include <map>
#include <string>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_pictures() { Q_INIT_RESOURCE(pictures); }

namespace morvane {

void register_picture_resources() {
    static const bool registered = (init_pictures(), true);
    (void)registered;
}

QPixmap program_picture(const char* path) {
    static std::map<std::string, QPixmap> decoded;
    auto [it, fresh] = decoded.try_emplace(path);
    if (fresh) {
        register_picture_resources();
        // A path that fails to load stays in the map as a null pixmap and is not tried again.
        it->second = QPixmap(QString::fromLatin1(path));
    }
    return it->second;
}

}  // namespace morvane
