// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <system_error>

class QFileDevice;

namespace taktstube {
class DatabaseError;
}

// German reasons for failures of the system and of the database engine, each one sentence the
// player can act on. The system's own texts are English, and Qt's file classes often lose the
// cause altogether ("Unknown error" for a full disk).
namespace taktstube::reasons {

// The reason for a system error number (errno); 0 stands for a failure without a known reason.
QString of_system_error(int error_number);
// The same for a code of std::filesystem or the system, on every platform.
QString of(const std::error_code& error);
// The reason a call on `file` failed. `error_number` is errno read right after the failing call
// (0 where the platform sets none): Qt keeps only an English text, and after a partly written
// buffer not even that.
QString of_file(const QFileDevice& file, int error_number);
// The reason for an engine result code, primary or extended; `system_error` is the errno of the
// engine's last input or output failure, where it has one.
QString of_database(int result_code, int system_error = 0);
// What the player reads for a database error: the reason, followed by the engine's own words
// where they tell more than its code does (the column or table concerned).
QString of(const DatabaseError& error);

} // namespace taktstube::reasons
