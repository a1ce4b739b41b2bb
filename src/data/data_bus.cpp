#include "data/data_bus.h"

namespace kasro {

DataBus& DataBus::instance() {
    static DataBus* bus = new DataBus;  // lives for the process
    return *bus;
}

void DataBus::bump() {
    ++m_revision;
    Q_EMIT changed();
}

}  // namespace kasro
