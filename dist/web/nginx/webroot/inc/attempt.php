<?php
// Attempts. Each attempt starts on fresh copies of the working files: the files as shipped are kept
// as pristine copies in the data folder (taken from the operation folder the first time, before the
// candidate has touched them; the installation drops them whenever it installs the files anew) and
// are copied over the working files when an attempt starts. An attempt starts when the start page
// is shown after the candidate logged out (or for the first time), and on the start page's reset.
// The candidate folder and the graded desktop entries are set aside too (workspace.php).

// The working files of the exam, relative to the operation folder ("rid/type/file").
function working_files(array $config): array
{
    $files = [];
    foreach ($config['questions'] as $type => $q) {
        $files[] = $config['candidate']['rid'] . '/' . $type . '/' . $q['file'];
    }
    return $files;
}

// Copies a file so that the target is never seen half-written.
function copy_whole(string $from, string $to): void
{
    if (!is_dir(dirname($to)) && !mkdir(dirname($to), 0777, true) && !is_dir(dirname($to))) {
        throw new RuntimeException('cannot make the folder of ' . $to);
    }
    $temp = $to . '.copying';
    if (!copy($from, $temp) || !rename($temp, $to)) {
        @unlink($temp);
        throw new RuntimeException('cannot copy ' . $from . ' to ' . $to);
    }
}

function restore_working_files(array $config): void
{
    foreach (working_files($config) as $relative) {
        $work = $config['operation_root'] . '/' . $relative;
        $pristine = $config['pristine_root'] . '/' . $relative;
        if (!is_file($pristine)) {
            if (!is_file($work)) {
                continue;
            }
            copy_whole($work, $pristine);
        }
        copy_whole($pristine, $work);
    }
}

function attempt_in_progress(SQLite3 $db): bool
{
    $last = $db->querySingle("SELECT what FROM events WHERE what IN ('attempt', 'logout') ORDER BY id DESC LIMIT 1");
    return $last === 'attempt';
}

function attempt_start(array $config, SQLite3 $db): void
{
    restore_working_files($config);
    reset_candidate_workspace($config);
    store_event($db, 'attempt');
}
