#pragma once

// quillora-dcp holds the right to open raw channels (CAP_NET_RAW) in its permitted set and
// uses it only while a channel opens: the effective set holds it for those moments alone, on
// the thread that opens. Capabilities belong to a thread on Linux, and a new thread starts with
// its creator's: lowering it before the first thread lowers it everywhere. Without the right in
// the permitted set (a user without the capability, root keeps it) nothing changes.

namespace qlr {

// Clears CAP_NET_RAW from the calling thread's effective set. Call it first thing in main.
void lower_raw_capability();

// Raises CAP_NET_RAW in the calling thread's effective set for its lifetime, if permitted and
// not already effective, and lowers it again at its end.
class RaisedRawCapability {
public:
    RaisedRawCapability();
    ~RaisedRawCapability();
    RaisedRawCapability(const RaisedRawCapability&) = delete;
    RaisedRawCapability& operator=(const RaisedRawCapability&) = delete;

private:
    bool raised_ = false;
};

}  // namespace qlr
