# Sourced by the check scripts: the caller's terminal, locale and folders are not the checks'.
# own_environment DIR gives them their own, in DIR: HOME (lintian, appstreamcli and Wine keep
# caches and user folders there), TMPDIR and the XDG folders; TERM=dumb, and C.UTF-8 (on every
# Debian), under which xdotool matches the window's Russian caption. The compiler cache stays
# the caller's.
own_environment() {
    local dir=$1 name
    if command -v ccache > /dev/null && [ -z "${CCACHE_DIR:-}" ]; then
        CCACHE_DIR=$(ccache -k cache_dir) && export CCACHE_DIR
    fi
    while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(LC_|XDG_)|^LANGUAGE$' || true)
    mkdir -p -m 700 "$dir/home" "$dir/tmp" "$dir/config" "$dir/cache" "$dir/runtime"
    export LANG=C.UTF-8 TERM=dumb HOME="$dir/home" TMPDIR="$dir/tmp" \
        XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
}
