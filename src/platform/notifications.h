// Desktop notifications of the operating system. The application fills this facility itself (it is
// not one of the host's plugins); tests install a fake.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace kasro {

class Notifications {
public:
    using ClickHandler = std::function<void(const QString& payload)>;
    virtual ~Notifications() = default;
    // Connects to the notification service; true only when the service itself answered. The
    // handler gets the payload of a clicked notification (empty when it had none).
    virtual QCoro::Task<bool> init(ClickHandler onClick) = 0;
    // Shows a notice; a later notice with the same id replaces it. Never throws.
    virtual QCoro::Task<> show(int id, QString title, QString body, QString payload) = 0;
};

}  // namespace kasro
