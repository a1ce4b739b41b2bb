// Opening phone, chat and web links with the desktop's default application.
#pragma once

#include <QUrl>

namespace kasro {

class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    // True when the link was handed to an application.
    virtual bool open(const QUrl& url) = 0;
};

}  // namespace kasro
