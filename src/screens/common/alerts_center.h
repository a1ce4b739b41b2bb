// Where stock alerts surface: the application-wide toast for them and the page each kind opens.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

namespace kasro {

class AppFrame;

class AlertsCenter {
public:
    AlertsCenter() = delete;
    static constexpr int kToastMs = 5000;

    // The application-wide messenger; the root of the application attaches its frame.
    static inline QPointer<AppFrame> messenger;
    // Attaches the frame and routes the stock alerts' toasts here.
    static void attach(AppFrame* frame);

    // Replaces the toast on screen with the text (translated) on the alert red, for 5 s. Dropped
    // while no messenger is on screen.
    static void toast(const QString& text);
    // The title and page that show an alert kind: the screen table's row of that kind ("out" and
    // "low" the filtered product list), any other kind the expiry row (the near-expiry report). The
    // caller owns the page.
    static std::pair<QString, QWidget*> pageFor(const QString& kind);
};

}  // namespace kasro
