#pragma once

#include <QtGlobal>

namespace rw {

// What an alarm row reports, as a code beside its type text (the text is
// the catalog's in the language of the moment it was raised). The alarm
// journal stores the number: a new type goes at the end.
enum class AlarmType : quint8 {
    Other,           // a row known by its text only (tests, imports)
    IpRepeat,        // the duplicate check: an address twice
    MacRepeat,       // the duplicate check: a MAC twice
    PortMessage,     // a port message report
    IoAlarm,         // an I/O alarm report
    RingPort,        // link monitor: a ring port up or down
    Port,            // link monitor: another port up or down
    Power,           // link monitor: a power input failed or restored
    NewDevice,       // link monitor: a switch the registry does not know
    AddressConflict, // link monitor: another machine answers for the address
    Notice,          // the console's own notices (drops, skips, limits)
};
// "ip_repeat", "ring_port", ...: the code as the metrics and the API name it.
const char *AlarmTypeName(AlarmType type);

} // namespace rw
