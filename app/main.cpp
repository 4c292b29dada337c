// nandjob: runs a programming job on the simulated programmer with the algorithm module.
//
//   nandjob schemes                              the module's scheme registry
//   nandjob run [JOB] [--out DIR] [--verbose]    a job file, or the built-in example job
//
// Exit status: 0 every socket passed, 1 a socket failed, 2 the job raised an error (or could
// not be run), 3 the job was aborted, 64 a usage error.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "job.h"
#include "outputs.h"
#include "report.h"
#include "runner.h"

int main(int argc, char** argv) {
  CLI::App app{"nandjob: runs a programming job of the NAND algorithm module on the simulated programmer"};
  app.require_subcommand(1);
  app.fallthrough();  // --module also after the subcommand
  std::string module;
  app.add_option("--module", module, "the module file (default: $NANDJOB_MODULE, else the built nandalg.so)");

  CLI::App* schemes = app.add_subcommand("schemes", "list the scheme registry: id, display name, file name text");
  CLI::App* run = app.add_subcommand("run", "run a job file, or the built-in example job without one");
  std::string job_path;
  std::string out_dir;
  bool verbose = false;
  run->add_option("JOB", job_path, "the job file (TOML)");
  run->add_option("--out", out_dir, "write dut1.nand .. dut4.nand, read.bin, events.log and debug.log here");
  run->add_flag("--verbose", verbose, "show the module's debug channel on standard error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return nandjob::kExitUsage;
  }

  const std::string module_path = nandjob::ModulePath(module);
  if (schemes->parsed()) return nandjob::ListSchemes(module_path, stdout, stderr);

  try {
    // Whatever the output folder holds after this run belongs to it, even when the job file
    // turns out unusable.
    if (!out_dir.empty()) nandjob::OutputDir{out_dir};
    const nandjob::Job job = job_path.empty() ? nandjob::BuiltInJob() : nandjob::LoadJobFile(job_path);
    nandjob::RunOptions opt;
    opt.module_path = module_path;
    if (!out_dir.empty()) opt.out_dir = out_dir;
    opt.verbose = verbose;
    // Progress on a terminal, unless the debug channel shares it.
    opt.progress = !verbose && isatty(STDERR_FILENO) != 0;
    return nandjob::RunJob(job, opt);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "nandjob: %s\n", e.what());
    return nandjob::kExitError;
  }
}
