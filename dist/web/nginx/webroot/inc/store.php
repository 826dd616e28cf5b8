<?php
// Durable store of everything the program posts (SQLite through PHP's sqlite3 module). Values are
// GBK bytes and are kept as blobs, unconverted.

function store_open(array $config): SQLite3
{
    $db = new SQLite3($config['database']);
    $db->busyTimeout(5000);
    $db->exec('PRAGMA synchronous = FULL');
    $db->exec('CREATE TABLE IF NOT EXISTS posts (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        received TEXT NOT NULL,
        type BLOB, rid BLOB, bid BLOB, rs BLOB, score INTEGER, msg BLOB,
        body BLOB NOT NULL)');
    $db->exec('CREATE TABLE IF NOT EXISTS events (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        received TEXT NOT NULL,
        what TEXT NOT NULL)');
    return $db;
}

// The program's form body: name=value pairs joined by "&", percent-encoded byte for byte (GBK bytes
// included). Decoded here rather than through $_POST so that field names are taken exactly as sent;
// a later field of the same name replaces an earlier one.
function parse_form(string $body): array
{
    $fields = [];
    if ($body === '') {
        return $fields;
    }
    foreach (explode('&', $body) as $pair) {
        $eq = strpos($pair, '=');
        if ($eq === false) {
            $fields[urldecode($pair)] = '';
        } else {
            $fields[urldecode(substr($pair, 0, $eq))] = urldecode(substr($pair, $eq + 1));
        }
    }
    return $fields;
}

function store_post(SQLite3 $db, string $body): void
{
    $f = parse_form($body);
    $st = $db->prepare('INSERT INTO posts (received, type, rid, bid, rs, score, msg, body)
                        VALUES (:received, :type, :rid, :bid, :rs, :score, :msg, :body)');
    $st->bindValue(':received', date('Y-m-d H:i:s'), SQLITE3_TEXT);
    foreach (['type', 'rid', 'bid', 'rs', 'msg'] as $name) {
        $st->bindValue(':' . $name, $f[$name] ?? '', SQLITE3_BLOB);
    }
    $st->bindValue(':score', intval($f['score'] ?? '0'), SQLITE3_INTEGER);
    $st->bindValue(':body', $body, SQLITE3_BLOB);
    if ($st->execute() === false) {
        throw new RuntimeException('cannot store the score');
    }
}

// The newest post of each kind, keyed by kind.
function store_latest(SQLite3 $db): array
{
    $latest = [];
    $res = $db->query('SELECT * FROM posts ORDER BY id DESC');
    while ($row = $res->fetchArray(SQLITE3_ASSOC)) {
        $type = (string)$row['type'];
        if (!isset($latest[$type])) {
            $latest[$type] = $row;
        }
    }
    return $latest;
}

function store_event(SQLite3 $db, string $what): void
{
    $st = $db->prepare('INSERT INTO events (received, what) VALUES (:received, :what)');
    $st->bindValue(':received', date('Y-m-d H:i:s'), SQLITE3_TEXT);
    $st->bindValue(':what', $what, SQLITE3_TEXT);
    $st->execute();
}
