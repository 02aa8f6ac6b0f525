#!/usr/bin/env bash
# Installs what is missing, builds the system (optimised), installs the demo site into a folder of
# the user's own on the first run and starts the application server on it in the background; where
# a display exists (DISPLAY or WAYLAND_DISPLAY) it then starts the console connected to that
# server, else it says how to start the console.
#   bash scripts/run.sh          start (or say where the running server is)
#   bash scripts/run.sh server   start the server only
#   bash scripts/run.sh stop     stop the server
# The demo site lives in $VORNA_DEMO_ROOT (default ~/.local/share/VORNA/demo); its first run shows
# the passwords of its administrator and of its user (VORNA_ADMIN_PASSWORD and
# VORNA_DEMO_PASSWORD choose them instead). A server that runs on other database connections than
# the site's Bin/dbconnect.ini names now (the shop moved to PostgreSQL) is restarted on them, after
# the installer has filled the new database.
set -euo pipefail
cd "$(dirname "$0")/.."

site=${VORNA_DEMO_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/VORNA/demo}
pidfile=$site/ServerHost.pid
# The digest of the connections file the running server started with (the file holds passwords:
# only its digest is kept, readable by the owner alone).
connfile=$site/ServerHost.dbconnect
export VORNA_INSTALL_ROOT=$site
export VORNA_MACHINE_HIVE=${VORNA_MACHINE_HIVE:-$site/machine.hive}

running() {
    [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null &&
        grep -q ServerHost "/proc/$(cat "$pidfile")/cmdline" 2>/dev/null
}

port() {
    sed -n 's/^Ports=\([0-9]*\).*/\1/p' "$site/Bin/ServerHost.ini" | head -n 1
}

# The engines of the site's databases as its connections file names them ("DEMO (PostgreSQL)");
# nothing else of a connection string (a file, a host, a password) is shown.
engines() {
    awk '{sub(/\r$/,"")} /^\[/{s=substr($0,2,length($0)-2)}
        /^ConnectionString=/{p="SQLite"; n=split(substr($0,18),a,";")
            for(i=1;i<=n;i++){split(a[i],kv,"="); k=kv[1]; gsub(/^ +| +$/,"",k)
                if(tolower(k)=="provider"){v=kv[2]; gsub(/^ +| +$/,"",v); p=v}}
            printf "%s%s (%s)", (c++?", ":""), s, p}
        END{print ""}' "$site/Bin/dbconnect.ini" 2>/dev/null
}

http_port() {
    sed -n 's/^HttpPorts=\([0-9]*\).*/\1/p' "$site/Bin/ServerHost.ini" | head -n 1
}

connections_digest() {
    sha256sum <"$site/Bin/dbconnect.ini" | cut -d' ' -f1
}

# Stops the running server; false when it did not end within a minute.
stop_server() {
    local pid
    pid=$(cat "$pidfile")
    kill -TERM "$pid"
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "Сервер (процесс $pid) не остановился за минуту; журнал: $site/Log/ServerHost.log" >&2
        return 1
    fi
    rm -f "$pidfile" "$connfile"
}

if [ "${1:-}" = stop ]; then
    if ! running; then
        echo "Сервер приложений демо-сайта не запущен."
        rm -f "$pidfile" "$connfile"
        exit 0
    fi
    stop_server || exit 1
    echo "Сервер приложений демо-сайта остановлен."
    exit 0
fi

bash scripts/deps.sh
# The compiler the tests build with (scripts/test.sh).
export CC=clang CXX=clang++
build=${VORNA_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNA_TESTS=OFF >/dev/null
cmake --build "$build"
# The movie player of the Flash viewer, beside the build's programs.
bash scripts/flashplayer.sh "$build" || echo "Ролики Flash будут показаны без проигрывателя." >&2

# A server started on connections the site no longer names (or by a run that kept no digest) is
# restarted: the installer fills the database the site names now, and the server opens it.
if running && [ -f "$site/Bin/dbconnect.ini" ] &&
    [ "$(cat "$connfile" 2>/dev/null)" != "$(connections_digest)" ]; then
    echo "Подключения к базам данных сайта изменились (Bin/dbconnect.ini): сервер приложений перезапускается."
    stop_server || exit 1
fi

if running; then
    echo "Сервер приложений демо-сайта уже запущен (процесс $(cat "$pidfile"), порт $(port))."
else
    "$build/bin/DemoSite" "$site"
    mkdir -p "$site/Log"
    (umask 077 && connections_digest >"$connfile")
    setsid "$build/bin/ServerHost" </dev/null >"$site/Log/ServerHost.out" 2>&1 &
    echo $! >"$pidfile"
    started=""
    for _ in $(seq 1 600); do
        if grep -q "запущен; порты" "$site/Log/ServerHost.out"; then
            started=yes
            break
        fi
        running || break
        sleep 0.1
    done
    if [ -z "$started" ]; then
        echo "Сервер приложений не запустился:" >&2
        tail -n 20 "$site/Log/ServerHost.out" >&2
        running && kill -TERM "$(cat "$pidfile")"
        rm -f "$pidfile" "$connfile"
        exit 1
    fi
    echo "Сервер приложений демо-сайта запущен (процесс $(cat "$pidfile"))."
fi
echo "Базы данных сайта: $(engines)."

https=""
if [ -n "$(http_port)" ]; then
    https="  HTTPS         порт $(http_port), раздел \"Демо (HTTPS)\" того же файла
"
fi
cat <<INFO

Подключение:
  сервер        localhost, порт $(port), TLS с сертификатом $site/Bin/ServerHost.crt
  описание      раздел "Демо" файла $site/Bin/appserver.ini
$https  пользователи  ivanova и smirnov (роль "Продавцы" предприятия "Демо-магазин"), admin;
                пароли показаны при первом запуске
  модуль        SHOP (поставщики pvdCategories, pvdGoods, pvdCustomers, pvdOrders, pvdOrderList)
Сайт: $site (базы данных: $(engines); подключения в файле Bin/dbconnect.ini)
Журнал: $site/Log/ServerHost.log
Остановить: bash scripts/run.sh stop
Вторая консоль (для обмена сообщениями; войти как smirnov):
  VORNA_INSTALL_ROOT=$site VORNA_MACHINE_HIVE=$VORNA_MACHINE_HIVE VORNA_USER_HIVE=$site/smirnov.hive $(realpath "$build")/bin/Cockpit /server=Демо
Управление учетными записями, профилями и счетчиками сайта (войти как admin):
  VORNA_INSTALL_ROOT=$site VORNA_MACHINE_HIVE=$VORNA_MACHINE_HIVE $(realpath "$build")/bin/AdminTool
Установка приложений из папки $site/Distrib:
  VORNA_INSTALL_ROOT=$site VORNA_MACHINE_HIVE=$VORNA_MACHINE_HIVE $(realpath "$build")/bin/Installer
INFO

[ "${1:-}" = server ] && exit 0
console=("$(realpath "$build")/bin/Cockpit" "/server=Демо")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    setsid "${console[@]}" </dev/null >"$site/Log/Cockpit.out" 2>&1 &
    echo "Консоль запущена (процесс $!) и подключается к серверу \"Демо\"; журнал: $site/Log/Cockpit.out"
else
    cat <<INFO
Консоль не запущена: нет дисплея (DISPLAY и WAYLAND_DISPLAY не заданы). В графическом сеансе:
  VORNA_INSTALL_ROOT=$site VORNA_MACHINE_HIVE=$VORNA_MACHINE_HIVE ${console[*]}
или снова bash scripts/run.sh.
INFO
fi
