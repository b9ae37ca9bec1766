/*
 * Makes a station flash through control_request, whose result comes back unchanged.
 */
#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

Result<std::string> Dcphandler::flash_led(std::string mac) {
    return control_request(mac, protocol::suboption::kSignal, protocol::kSignalFlashOnce);
}

}  // namespace duduvavi
