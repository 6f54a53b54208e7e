# Sourced by scripts/demo.sh and scripts/pictures.sh: the sample game packed and served the same way
# for both. Needs $orn (the orn program) and $out (the output folder).

# The application package ships the content of resource version 1; the server offers version 2 with
# the signed hot-fix package and the configuration database, which the first start downloads. The
# built-in resources are the shell's update screen and texts, and the sample's profiles and startup
# scene.
pack_sample() {
  rm -rf "$out/package" "$out/server"
  mkdir -p "$out/package/Resources"
  "$orn" pack samples/demo/content --streaming-assets "$out/package/StreamingAssets" --res-version 1
  "$orn" pack samples/demo/content --server "$out/server" --res-version 2 \
    --tables samples/demo/tables \
    --hotfix samples/demo/hotfix --signing-key samples/demo/keys/dev-signing-key.pem --hotfix-symbols
  cp -r shell/update/resources/VersionCheck "$out/package/Resources/"
  cp -r samples/demo/package/Resources/. "$out/package/Resources/"
}

# Starts orn serve on a free loopback port; sets $url and $server_pid and stops the server on exit.
serve_sample() {
  "$orn" serve "$out/server" --port 0 >"$out/serve.log" 2>&1 &
  server_pid=$!
  trap 'kill $server_pid 2>/dev/null || true' EXIT
  url=""
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$out/serve.log" | head -n 1 || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "orn serve did not start:" >&2; cat "$out/serve.log" >&2; exit 1; }
}
