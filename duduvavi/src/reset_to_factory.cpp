#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

Result<std::string> Dcphandler::reset_to_factory(std::string mac) {
    using namespace protocol;
    auto verdict = control_request(mac, suboption::kResetToFactory, kResetCommunication);
    if (!verdict || verdict.value() != set_result_text(kBlockErrorSuboptionUnsupported)) {
        return verdict;
    }
    // The second request gets an Xid of its own, so that a late copy of the first answer
    // cannot be taken for its answer.
    ++xid_;
    return control_request(mac, suboption::kFactoryReset, kFactoryResetQualifier);
}

}  // namespace duduvavi
