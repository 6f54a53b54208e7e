#pragma once
// The task runtime in one include: tasks, waits, resumers, combinators, managers and handles.
#include "shell/tasks/CTask.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/tasks/CTaskHandle.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/MainThreadMgr.h"
#include "shell/tasks/Resumer.h"
#include "shell/tasks/RoutineManager.h"
#include "shell/tasks/RoutineManagerBehavior.h"
#include "shell/tasks/Waits.h"
