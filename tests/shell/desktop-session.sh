# Sourced by the driven window test runners. start_desktop NS WORK starts, inside network
# namespace NS, Xvfb (1920 × 1080), openbox and WebKitWebDriver on port 4444, with their logs
# in WORK. It exports DISPLAY, XDG_RUNTIME_DIR and NO_AT_BRIDGE and appends the processes' ids
# to the caller's array `started`.
start_desktop() {
    local ns=$1 work=$2
    ip netns exec "$ns" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    started+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    # Xvfb names its display before it takes connections.
    for _ in $(seq 100); do ip netns exec "$ns" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1

    ip netns exec "$ns" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    started+=($!)
    ip netns exec "$ns" WebKitWebDriver --port=4444 >"$work/driver.log" 2>&1 &
    started+=($!)
    export QLR_DRIVER_URL=http://127.0.0.1:4444
}
