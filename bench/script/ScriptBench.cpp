// The script engine against Lua 5.4 on the same programs (counting loops, recursive calls,
// string building, calls of a routine of the host program, a sieve and an insertion sort over
// arrays), each run in the same process; prints script time / Lua time per program.

#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>

#include <variant/Variant.h>

#include "common/Interleaved.h"
#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The name labels the pair of benchmarks and must be unique, while several entries may call one
// routine: Strings runs with 5000, 20000 and 100000 to show how the cost grows with the length of
// the string.
struct Program {
    const char* name;
    const char* routine;  // the same name in both languages
    int argument;
};

// clang-format off
const Program kPrograms[] = {
    {"Loops", "Loops", 200000},
    {"Calls", "Fib", 20},
    {"Strings", "Strings", 5000},
    {"Strings20k", "Strings", 20000},
    {"Strings100k", "Strings", 100000},
    {"Host", "Host", 100000},
    {"Sieve", "Sieve", 100000},
    {"Sort", "Sort", 1000},
};
// clang-format on

const char* kScript = R"(
function Loops(N);
var I, S, J: Integer;
begin
  S := 0;
  for I := 1 to N do
    S := S + (I * I) mod 7;
  J := 0;
  while J < N do
    J := J + 3;
  Result := S + J;
end;

function Fib(N);
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

function Strings(N);
var I; S: string;
begin
  S := '';
  for I := 1 to N do
    S := S + IntToStr(I) + ',';
  Result := Length(S);
end;

function Host(N);
var I, S;
begin
  S := 0;
  for I := 1 to N do
    S := HostAdd(S, I mod 7);
  Result := S;
end;

function Sieve(N);
var A, I, J, C;
begin
  A := VarArrayCreate([0, N], varVariant);
  for I := 2 to N do
    A[I] := True;
  C := 0;
  for I := 2 to N do
    if A[I] then
    begin
      C := C + 1;
      J := I * I;
      while J <= N do
      begin
        A[J] := False;
        J := J + I;
      end;
    end;
  Result := C;
end;

function Sort(N);
var A, I, J, X, Moving;
begin
  A := VarArrayCreate([0, N - 1], varVariant);
  for I := 0 to N - 1 do
    A[I] := (I * 7919) mod N;
  for I := 1 to N - 1 do
  begin
    X := A[I];
    J := I - 1;
    Moving := True;
    while Moving do
      if J < 0 then
        Moving := False
      else if A[J] > X then
      begin
        A[J + 1] := A[J];
        J := J - 1;
      end
      else
        Moving := False;
    A[J + 1] := X;
  end;
  Result := A[0] + A[N div 2] * 3 + A[N - 1] * 7;
end;
)";

// Each function repeats the script's routine of the same name step by step, and a change to one
// needs the same change in the other, since main compares their results. Sort, for example, fills
// the array with (i * 7919) % 1000, a permutation of 0 to 999, and so returns 0 + 500 * 3 + 999 *
// 7 = 8493. The // operator stands for div and keeps the index an integer.
const char* kLua = R"(
function Loops(n)
  local s = 0
  for i = 1, n do
    s = s + (i * i) % 7
  end
  local j = 0
  while j < n do
    j = j + 3
  end
  return s + j
end

function Fib(n)
  if n < 2 then
    return n
  else
    return Fib(n - 1) + Fib(n - 2)
  end
end

function Strings(n)
  local s = ''
  for i = 1, n do
    s = s .. tostring(i) .. ','
  end
  return #s
end

function Host(n)
  local s = 0
  for i = 1, n do
    s = HostAdd(s, i % 7)
  end
  return s
end

function Sieve(n)
  local a = {}
  for i = 2, n do
    a[i] = true
  end
  local c = 0
  for i = 2, n do
    if a[i] then
      c = c + 1
      local j = i * i
      while j <= n do
        a[j] = false
        j = j + i
      end
    end
  end
  return c
end

function Sort(n)
  local a = {}
  for i = 0, n - 1 do
    a[i] = (i * 7919) % n
  end
  for i = 1, n - 1 do
    local x = a[i]
    local j = i - 1
    local moving = true
    while moving do
      if j < 0 then
        moving = false
      elseif a[j] > x then
        a[j + 1] = a[j]
        j = j - 1
      else
        moving = false
      end
    end
    a[j + 1] = x
  end
  return a[0] + a[n // 2] * 3 + a[n - 1] * 7
end
)";

// A call that fails ends the whole process, as its time would mean nothing. The argument vector is
// built anew for each call and is part of the measured time.
qint64 RunScript(TDCScripter& scripter, const Program& p) {
    std::vector<Variant> args{Variant(p.argument)};
    Variant result;
    if (!scripter.DispatchMethod(QString::fromLatin1(p.routine), args, result)) std::abort();
    return result.ToInt64();
}

// The function goes on the stack before its argument, as lua_pcall expects; the call removes both
// and leaves one result.
qint64 RunLua(lua_State* lua, const Program& p) {
    lua_getglobal(lua, p.routine);
    lua_pushinteger(lua, p.argument);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK) std::abort();
    const qint64 result = lua_tointeger(lua, -1);
    // Taking the result off leaves the stack as it was found. Otherwise it would grow by one value
    // with each iteration of the timed loop.
    lua_pop(lua, 1);
    return result;
}

// The script is compiled once before the loop, so only the calls are timed, all on the same
// scripter.
void ScriptProgram(benchmark::State& state, const Program& p) {
    TDCScripter scripter;
    scripter.SetUseExceptions(true);
    scripter.SetScript(QString::fromLatin1(kScript));
    scripter.Compile();
    qint64 result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(result = RunScript(scripter, p));
    // The result of the last call travels to main as a counter. Counters are doubles, which hold
    // the integers these programs return exactly.
    state.counters["result"] = static_cast<double>(result);
}

// The Lua side of HostAdd, matching the routine main registers for the script engine. The
// arguments are at stack positions 1 and 2, and the returned 1 is the number of results left on
// the stack.
int LuaHostAdd(lua_State* lua) {
    lua_pushinteger(lua, lua_tointeger(lua, 1) + lua_tointeger(lua, 2));
    return 1;
}

// Each run has a Lua state of its own, closed at the end, so no globals or garbage pass from one
// program to the next.
void LuaProgram(benchmark::State& state, const Program& p) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_register(lua, "HostAdd", LuaHostAdd);
    // Running the chunk is what defines the global functions that RunLua fetches by name, so it
    // has to come before the loop. Loading and compiling stay outside the timing.
    if (luaL_dostring(lua, kLua) != LUA_OK) std::abort();
    qint64 result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(result = RunLua(lua, p));
    state.counters["result"] = static_cast<double>(result);
    lua_close(lua);
}

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved({argv, argv + argc});
    // HostAdd is registered before the benchmarks run, because each of them compiles the whole
    // script, including the Host routine that calls it.
    ScriptRegistry().RegisterPackage(QStringLiteral("Bench"), [](TScriptPackage& p) {
        p.RegisterProc(QStringLiteral("HostAdd"), [](TScriptArgs& a) { return Variant(a[0].ToInt64() + a[1].ToInt64()); }, 2, 2);
    });
    // The two names differ only in their prefix, and the report below rebuilds them in the same
    // way to find the pair.
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string("Script/") + p.name).c_str(), ScriptProgram, p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Lua/") + p.name).c_str(), LuaProgram, p)->Unit(benchmark::kMicrosecond);
    }
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nScript engine time / Lua 5.4 time, same programs, same run\n");
    for (const Program& p : kPrograms) {
        const std::string script = std::string("Script/") + p.name;
        const std::string lua = std::string("Lua/") + p.name;
        // A pair is printed only when both sides ran, for example not when a filter on the command
        // line picked just one.
        if (!reporter.Has(script) || !reporter.Has(lua)) continue;
        const double scriptResult = reporter.Counter(script, "result"), luaResult = reporter.Counter(lua, "result");
        // Different results mean that the two programs did not do the same work. The line is a
        // notice only: the ratio is still printed and the exit code stays 0.
        if (scriptResult != luaResult)
            std::printf("%-8s results differ: %.0f against %.0f\n", p.name, scriptResult, luaResult);
        // The ratio comes from PairRatio and not from dividing the two times printed beside it, so
        // it need not equal their quotient.
        std::printf("%-12s %10.0f us   Lua %10.0f us   ratio %.2f\n", p.name, reporter.Time(script),
                    reporter.Time(lua), reporter.PairRatio(script, lua));
    }
    benchmark::Shutdown();
    return 0;
}
