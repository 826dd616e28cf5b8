<?php
// The candidate's workspace outside the working files: the candidate folder and the desktop. A new
// attempt starts with them as the questions expect them: what the previous attempt left in the
// candidate folder, and the desktop entries the file-operation questions grade, are moved to the
// user's trash (nothing is deleted; the file manager shows and restores them), and the candidate
// folder is laid out again. The program tells where these places are on this machine
// (QUIZHOST_CANDIDATE_FOLDER, QUIZHOST_CANDIDATE_SUBFOLDERS, QUIZHOST_DESKTOP, QUIZHOST_TRASH).
//
// The grader counts items in the trash as the candidate's deletions. Every item set aside here, and
// every earlier deletion from the candidate folder or the desktop, carries the key below in its
// trash record, so that only what is deleted during the new attempt counts. File managers ignore
// keys they do not know.

const SET_ASIDE_KEY = 'X-Quizhost-SetAside';

function workspace_places(): ?array
{
    $folder = getenv('QUIZHOST_CANDIDATE_FOLDER');
    $trash = getenv('QUIZHOST_TRASH');
    if (!is_string($folder) || $folder === '' || !is_string($trash) || $trash === '') {
        return null;
    }
    $subfolders = (string)getenv('QUIZHOST_CANDIDATE_SUBFOLDERS');
    $desktop = (string)getenv('QUIZHOST_DESKTOP');
    return [
        'folder' => rtrim($folder, '/'),
        'subfolders' => array_values(array_filter(explode("\n", $subfolders), 'strlen')),
        'desktop' => rtrim($desktop, '/'),
        'trash' => rtrim($trash, '/'),
    ];
}

// A path as the trash records it: absolute, each component percent-encoded.
function trash_record_path(string $path): string
{
    return implode('/', array_map('rawurlencode', explode('/', $path)));
}

function path_exists(string $path): bool
{
    return is_link($path) || file_exists($path);
}

// Moves one file or folder into the trash, under a name no other item there has, with its record
// written first (the freedesktop.org trash's order, so the name is claimed before the move).
function move_to_trash(string $path, string $trash): void
{
    foreach (['files', 'info'] as $sub) {
        if (!is_dir("$trash/$sub") && !@mkdir("$trash/$sub", 0700, true) && !is_dir("$trash/$sub")) {
            throw new RuntimeException("cannot make the trash folder $trash/$sub");
        }
    }
    $name = basename($path);
    $record = "[Trash Info]\nPath=" . trash_record_path($path) . "\nDeletionDate=" . date('Y-m-d\TH:i:s')
        . "\n" . SET_ASIDE_KEY . "=true\n";
    for ($n = 1; $n <= 10000; $n++) {
        $entry = $n === 1 ? $name : "$name.$n";
        if (path_exists("$trash/files/$entry")) {
            continue;
        }
        $info = "$trash/info/$entry.trashinfo";
        $handle = @fopen($info, 'x');
        if ($handle === false) {
            continue;
        }
        $written = fwrite($handle, $record) === strlen($record);
        fclose($handle);
        if (!$written || !@rename($path, "$trash/files/$entry")) {
            @unlink($info);
            throw new RuntimeException("cannot move $path to the trash");
        }
        return;
    }
    throw new RuntimeException("no free name in the trash for $path");
}

// Whether `path` is `place` or lies below it.
function path_within(string $path, string $place): bool
{
    return $place !== '' && ($path === $place || strncmp($path, $place . '/', strlen($place) + 1) === 0);
}

// Marks the trash records of earlier deletions from the candidate's places as set aside.
function set_aside_earlier_deletions(string $trash, array $places): void
{
    foreach (glob("$trash/info/*.trashinfo") ?: [] as $info) {
        $text = @file_get_contents($info, false, null, 0, 65536);
        if (!is_string($text) || !preg_match('/^\[Trash Info\]\r?\n/m', $text)) {
            continue;
        }
        if (preg_match('/^' . preg_quote(SET_ASIDE_KEY, '/') . '=/m', $text)) {
            continue;
        }
        if (!preg_match('/^Path=(.*?)\r?$/m', $text, $m)) {
            continue;
        }
        $original = rawurldecode($m[1]);
        $ours = false;
        foreach ($places as $place) {
            $ours = $ours || path_within($original, $place);
        }
        if (!$ours) {
            continue;
        }
        $marked = preg_replace('/^\[Trash Info\]\r?\n/m', "\$0" . SET_ASIDE_KEY . "=true\n", $text, 1);
        $temp = dirname($info) . '/.' . basename($info) . '.marking';
        if (@file_put_contents($temp, $marked) !== strlen($marked) || !@rename($temp, $info)) {
            @unlink($temp);
            error_log("exam: cannot mark the trash record $info");
        }
    }
}

// The names on the desktop that the file-operation questions grade ("DESKTOP\name..." paths of
// their criteria), in both spellings a name may have on disk (as written, GBK; and UTF-8, as the
// desktop writes it). A shortcut "X.lnk" is also found as "X" and "X.desktop", as links are made here.
function graded_desktop_names(array $config): array
{
    $names = [];
    foreach ($config['questions'] as $type => $q) {
        if ($type !== 'windows') {
            continue;
        }
        $criteria = $config['score_root'] . '/windows/' . explode('.', $q['file'])[0] . '.ini';
        $ini = is_file($criteria) ? @parse_ini_file($criteria, true, INI_SCANNER_RAW) : false;
        if (!is_array($ini)) {
            continue;
        }
        $paths = [];
        foreach (['if_exist' => '/^item_\d+$/', 'move' => '/^target_\d+$/', 'shortcut' => '/^shortcut_\d+$/'] as $section => $keys) {
            foreach ($ini[$section] ?? [] as $key => $value) {
                if (preg_match($keys, (string)$key)) {
                    $paths = array_merge($paths, explode(',', (string)$value));
                }
            }
        }
        foreach ($paths as $path) {
            if (strncmp($path, 'DESKTOP\\', 8) !== 0) {
                continue;
            }
            $name = explode('\\', substr($path, 8))[0];
            // One entry of the desktop itself: a name that leads elsewhere is not one.
            if ($name === '' || $name === '.' || $name === '..' || strpos($name, '/') !== false) {
                continue;
            }
            $forms = [$name];
            if (strcasecmp(substr($name, -4), '.lnk') === 0) {
                $forms[] = substr($name, 0, -4);
                $forms[] = substr($name, 0, -4) . '.desktop';
            }
            foreach ($forms as $form) {
                $names[$form] = true;
                $utf8 = @iconv('GBK', 'UTF-8', $form);
                if (is_string($utf8)) {
                    $names[$utf8] = true;
                }
            }
        }
    }
    return array_keys($names);
}

function reset_candidate_workspace(array $config): void
{
    $places = workspace_places();
    if ($places === null) {
        error_log('exam: the candidate folder is not known here; it is not reset');
        return;
    }
    $folder = $places['folder'];
    $desktop = $places['desktop'];
    set_aside_earlier_deletions($places['trash'], [$folder, $desktop]);

    $leftovers = [];
    if (is_dir($folder) && !is_link($folder)) {
        foreach (scandir($folder) ?: [] as $entry) {
            if ($entry !== '.' && $entry !== '..') {
                $leftovers[] = "$folder/$entry";
            }
        }
    }
    if ($desktop !== '' && is_dir($desktop)) {
        foreach (graded_desktop_names($config) as $name) {
            if (path_exists("$desktop/$name") && !path_within($folder, "$desktop/$name")) {
                $leftovers[] = "$desktop/$name";
            }
        }
    }
    foreach ($leftovers as $path) {
        try {
            move_to_trash($path, $places['trash']);
        } catch (RuntimeException $e) {
            error_log('exam: ' . $e->getMessage() . '; it stays where it is');
        }
    }

    foreach (array_merge([$folder], $places['subfolders']) as $made) {
        if (!is_dir($made) && !@mkdir($made, 0777, true) && !is_dir($made)) {
            error_log("exam: cannot make the folder $made");
        }
    }
}
