// Where stock alerts surface: the application-wide toast for them and the page each kind opens.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

namespace kasro {

class AppFrame;
class MedicinesView;
class PageTopBar;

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
    // The title and page that show an alert kind: "out" and "low" the filtered product list, any
    // other kind the near-expiry report. The caller owns the page.
    static std::pair<QString, QWidget*> pageFor(const QString& kind);
};

// The product list filtered to one alert kind, under a top bar with its heading.
class _FilteredMedicines : public QWidget {
    Q_OBJECT
public:
    _FilteredMedicines(const QString& filter, const QString& heading, QWidget* parent = nullptr);
    MedicinesView* view() const { return m_view; }
    PageTopBar* bar() const { return m_bar; }

private:
    PageTopBar* m_bar;
    MedicinesView* m_view;
};

}  // namespace kasro
