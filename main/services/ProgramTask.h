#pragma once
// The program's scheduled task (Task Scheduler 1.0): "%pro1%" runs the program
// with "-task" once, as the desktop user, only while that user is logged on.

// Replaces any task of that name; false when COM, the scheduler, the work
// item, its task interface, the trigger or the save fails.
[[nodiscard]] bool RegisterProgramTask();
// True when the task was deleted.
[[nodiscard]] bool DeleteProgramTask();

// "%pro1%" with the product placeholders expanded.
const wchar_t* ProgramTaskName();
