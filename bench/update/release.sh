# Test releases and a private nginx for the update benchmark and the load run (sourced).

# make_release <root> <base-url> <size...>: under <root>, a release folder res/1/ with files of the
# given sizes (bytes), a one-table configuration database, the manifest and its signature, and the
# version record Version_Android.txt whose ResURL is <base-url>res/1/ (the layout of
# docs/nginx/orn-site.conf).
make_release() {
    python3 - "$@" <<'PY'
import hashlib, json, os, sqlite3, sys, zlib
root, base, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
folder = os.path.join(root, "res", "1")
os.makedirs(folder, exist_ok=True)
lines = ["1|bench"]
def add(name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f: f.write(data)
    lines.append(f"{name}|{hashlib.md5(data).hexdigest()}|{len(data)}")
for i, size in enumerate(sizes):
    add(f"b/{i % 100:02d}/f{i:05d}.bundle", os.urandom(size))
db = os.path.join(root, "config.db")
c = sqlite3.connect(db); c.execute("create table item (id integer primary key, name text)")
c.execute("insert into item (name) values ('a')"); c.commit(); c.close()
add("Config", zlib.compress(open(db, "rb").read(), 9)); os.remove(db)
open(os.path.join(folder, "ABFiles.txt"), "w").write("\n".join(lines) + "\n")
json.dump({"Platform": "Android", "AppVersion": "1.0", "ResVersion": 1, "ResURL": base + "res/1/"},
          open(os.path.join(root, "Version_Android.txt"), "w"))
PY
    # Signed with the development key, as `orn pack` signs a server's manifest.
    local keys; keys="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/samples/demo/keys/dev-signing-key.pem"
    openssl pkeyutl -sign -rawin -inkey "$keys" -in "$1/res/1/ABFiles.txt" |
        python3 -c 'import sys; print(sys.stdin.buffer.read().hex())' >"$1/res/1/ABFiles.txt.sig"
}

nginx_pid=""

# nginx_start <prefix> <root> <host> <port> [workers] [command prefix...]: nginx with the documented
# site file, listening on host:port, run through the command prefix (e.g. ip netns exec NS).
nginx_start() {
    local prefix="$1" root="$2" host="$3" port="$4" workers="${5:-2}"
    shift 5 || shift $#
    local source_dir; source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    mkdir -p "$prefix/logs"
    sed -e "s|listen [^;]*;|listen $host:$port reuseport backlog=4096;|" -e "s|root [^;]*;|root $root;|" \
        "$source_dir/docs/nginx/orn-site.conf" >"$prefix/orn-site.conf"
    {
        [ "$(id -u)" = 0 ] && echo "user root;"
        echo "daemon off; master_process on; worker_processes $workers; pid $prefix/nginx.pid;"
        echo "error_log $prefix/logs/error.log warn; worker_rlimit_nofile 65536;"
        echo "events { worker_connections 8192; }"
        echo "http { access_log off; keepalive_requests 100000;"
        for temp in client_body proxy fastcgi uwsgi scgi; do echo "  ${temp}_temp_path $prefix/$temp;"; done
        echo "  include $prefix/orn-site.conf; }"
    } >"$prefix/nginx.conf"
    "$@" nginx -p "$prefix/" -c "$prefix/nginx.conf" </dev/null >"$prefix/logs/stdout.log" 2>&1 &
    nginx_pid=$!
    local n
    for n in $(seq 100); do
        "$@" curl -s -o /dev/null "http://$host:$port/Version_Android.txt" && return 0
        sleep 0.05
    done
    echo "nginx did not start: $(cat "$prefix/logs/error.log" 2>/dev/null)" >&2
    return 1
}

nginx_stop() {
    [ -n "$nginx_pid" ] || return 0
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
}
