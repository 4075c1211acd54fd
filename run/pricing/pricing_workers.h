// The threads that price the states of a run's instruments. They are started once, the first
// time a pass needs them, and serve every later pass of the run (and of later runs): between
// two instruments a worker spins a few microseconds, then sleeps until the next pass wakes it.
// A pass hands out its tasks through one atomic counter; the calling task takes tasks too and
// returns when every task has run, or goes on with other work and joins the pass later.
#pragma once

namespace qor {

using PricingTask = void (*)(void* argument, int task, int thread);

// Runs task(argument, i, thread) for every i in [0, tasks) on the calling task (thread 0) and
// on up to threads - 1 pricing workers (threads 1 ..), each task once; returns when all ran.
// While another pass of the process holds the workers, the tasks all run on the calling task.
// A thread takes the next task when it finishes one, so the order in which tasks run and the
// thread that runs each are not fixed: a task writes only what belongs to it and to its thread.
void run_pricing_tasks(int tasks, int threads, PricingTask task, void* argument);

// The same pass in two halves, the calling task free between them: begin_pricing_tasks hands
// the tasks to the helpers (false when it cannot: one thread, one task, or the workers busy;
// the caller then runs them with run_pricing_tasks), end_pricing_tasks takes on the calling
// task (thread 0) the tasks no helper took yet and returns when all ran. Between the two the
// calling task starts no other pass and touches nothing that the tasks read or write.
bool begin_pricing_tasks(int tasks, int threads, PricingTask task, void* argument);
void end_pricing_tasks();

// How many times a sleeping helper has woken for a pass that asked for it, since the process
// began: a pass wakes none of the helpers it does not ask for.
long pricing_worker_wakes();

}  // namespace qor
