#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

class IStartupServices;

// `gavelstrand --set-used BYTES`: the period's count becomes the carrier's
// figure, through the same model call as the usage window's correction.
// A running copy takes it over the single-instance channel as the line
// "set-used BYTES" and answers "ok" or "refused <why>".

// The request line for a running copy.
QByteArray SetUsedRequest(int64_t bytes);

// The running copy's side: the answer to a request line, or nothing when the
// line is no set-used request. apply makes the count bytes and returns why it
// was refused (empty: done).
std::optional<QByteArray> AnswerSetUsed(const QByteArray& line,
                                        const std::function<std::string(int64_t)>& apply);

// The command itself: to the running copy when there is one, otherwise to
// the kept measurement (this copy holding the marker meanwhile, so no meter
// starts under it). Says on err what happened; returns the exit status (0
// done, 1 refused or not reachable).
int RunSetUsed(int64_t bytes, IStartupServices& services, std::FILE* out, std::FILE* err);
