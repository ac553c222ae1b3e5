// The framework in one include: every header a door uses, for a door's
// sources that would rather not name them one by one.
//
//   #include <holtrane/holtrane.h>
#pragma once

#include <holtrane/bulletins/top_ten.h>
#include <holtrane/core/door.h>
#include <holtrane/core/door_hooks.h>
#include <holtrane/core/door_state.h>
#include <holtrane/core/dos_files.h>
#include <holtrane/core/drop_format.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/core/events.h>
#include <holtrane/errors/activity_log.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/frame/configuration.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/holtrane_version.h>
#include <holtrane/portable/ansi_console.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/console.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/host.h>
#include <holtrane/portable/line_terms.h>
#include <holtrane/portable/process_runner.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/serial_line.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/color.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/local_print.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/prompts.h>
