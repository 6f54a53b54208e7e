# Delayed links between network namespaces, for the update benchmark and the load run (sourced).
# This kernel has no netem: every client host's link runs through a VDE hub and a wirefilter that
# delays both directions, in a namespace of its own that holds the bridges and taps.
#
#   one server host  <ns>srv   10.77.0.1   (link not delayed)
#   client hosts     <ns>c<i>  10.77.1.<i> (link delayed DELAY_MS +- JITTER_MS each way)
#
# Needs root and Debian's vde2 (vde_switch, wirefilter). Call link_down when done (the scripts
# set a trap); it ends only the daemons it started, by their recorded ids.

link_dir=""
# Namespace names carry this shell's id, so that two runs (or other work on the machine) never meet.
link_ns="ornl$$"

link_require() {
    if ! command -v vde_switch >/dev/null || ! command -v wirefilter >/dev/null; then
        echo "the delayed link needs vde_switch and wirefilter: apt-get install vde2" >&2
        return 1
    fi
    if [ "$(id -u)" != 0 ]; then
        echo "the delayed link needs root (ip netns)" >&2
        return 1
    fi
}

# link_up <client-hosts> <delay-ms> <jitter-ms>
link_up() {
    local hosts="$1" delay="$2" jitter="$3"
    link_dir="$(mktemp -d /tmp/orn-link.XXXXXX)"
    ip netns add ${link_ns}net
    ip -n ${link_ns}net link set lo up
    ip -n ${link_ns}net link add br0 type bridge
    ip -n ${link_ns}net link set br0 up

    ip netns add ${link_ns}srv
    ip link add os0 netns ${link_ns}srv type veth peer name osp netns ${link_ns}net
    ip -n ${link_ns}srv addr add 10.77.0.1/16 dev os0
    ip -n ${link_ns}srv link set os0 up
    ip -n ${link_ns}srv link set lo up
    ip -n ${link_ns}net link set osp master br0 up
    local server_mac; server_mac="$(ip -n ${link_ns}srv -br link show os0 | awk '{print $3}')"

    local i
    for i in $(seq 1 "$hosts"); do
        ip netns add "${link_ns}c$i"
        ip link add oc0 netns "${link_ns}c$i" type veth peer name "ocp$i" netns ${link_ns}net
        ip -n "${link_ns}c$i" addr add "10.77.1.$i/16" dev oc0
        ip -n "${link_ns}c$i" link set oc0 up
        ip -n "${link_ns}c$i" link set lo up
        # The host's link leaves the shared bridge for a bridge of its own with tap A; tap B sits
        # on the shared bridge; the hub and the wirefilter join A and B with the delay between.
        ip -n ${link_ns}net link add "brc$i" type bridge
        ip -n ${link_ns}net link set "brc$i" up
        ip -n ${link_ns}net link set "ocp$i" master "brc$i" up
        ip -n ${link_ns}net tuntap add "tca$i" mode tap
        ip -n ${link_ns}net link set "tca$i" master "brc$i" up
        ip -n ${link_ns}net tuntap add "tcb$i" mode tap
        ip -n ${link_ns}net link set "tcb$i" master br0 up
        ip netns exec ${link_ns}net vde_switch --daemon --hub --tap "tca$i" --sock "$link_dir/sw$i" \
            --pidfile "$link_dir/sw$i.pid" </dev/null >"$link_dir/sw$i.log" 2>&1
        ip netns exec ${link_ns}net setsid -f sh -c "echo \$\$ >'$link_dir/wf$i.pid'; sleep infinity | \
            wirefilter -v '$link_dir/sw$i:tap://tcb$i' -d $delay+$jitter" </dev/null >"$link_dir/wf$i.log" 2>&1
        # Many hosts on one bridge: no ARP traffic through the delayed links under load.
        local client_mac; client_mac="$(ip -n "${link_ns}c$i" -br link show oc0 | awk '{print $3}')"
        ip -n "${link_ns}c$i" neigh replace 10.77.0.1 lladdr "$server_mac" dev oc0 nud permanent
        ip -n ${link_ns}srv neigh replace "10.77.1.$i" lladdr "$client_mac" dev os0 nud permanent
    done
    # Wait for every link to carry traffic.
    for i in $(seq 1 "$hosts"); do
        link_rtt "$i" 1 >/dev/null || { echo "the link of host $i carries no traffic" >&2; return 1; }
    done
}

# link_rtt <client-host> [count] [port]: TCP round trips from the host to the server, as the time a
# connection attempt takes to be answered (accepted, or refused on a closed port); prints
# "min avg max" in ms.
link_rtt() {
    ip netns exec "${link_ns}c$1" python3 - "${2:-20}" "${3:-9}" <<'PY'
import socket, sys, time
count, port = int(sys.argv[1]), int(sys.argv[2])
times = []
deadline = time.monotonic() + 10
while len(times) < count and time.monotonic() < deadline:
    s = socket.socket(); s.settimeout(2)
    t0 = time.monotonic()
    try:
        s.connect(("10.77.0.1", port))
    except ConnectionRefusedError:
        pass
    except OSError:
        s.close(); time.sleep(0.1); continue
    times.append((time.monotonic() - t0) * 1000); s.close(); time.sleep(0.02)
if not times: sys.exit(1)
print(f"{min(times):.1f} {sum(times)/len(times):.1f} {max(times):.1f}")
PY
}

link_down() {
    [ -n "$link_dir" ] || return 0
    local f
    for f in "$link_dir"/wf*.pid; do
        [ -f "$f" ] && kill -- "-$(cat "$f")" 2>/dev/null
    done
    for f in "$link_dir"/sw*.pid; do
        [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
    done
    local ns
    for ns in $(ip netns list | awk '{print $1}' | grep -E "^${link_ns}(net|srv|c[0-9]+)\$"); do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$link_dir"
    link_dir=""
}
