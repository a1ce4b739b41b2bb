// Handing a PDF to the user: on the desktop it is saved where the user chooses and opened.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace kasro {

struct ShareResult {
    enum Status { Shared, Cancelled, Failed } status = Cancelled;
    QString path;   // where the file was saved
    QString error;  // when Failed
};

class Sharing {
public:
    virtual ~Sharing() = default;
    virtual QCoro::Task<ShareResult> sharePdf(QWidget* parent, QByteArray pdf, QString fileName) = 0;
};

}  // namespace kasro
