<?php
// The exam's HTML pages. Everything is GBK; texts that come from elsewhere are escaped.

// PHP's escaper knows no GBK, but none of the characters it escapes (& < > " ') can be the second
// byte of a GBK character (those are 0x40 and above), so escaping byte by byte is exact.
function h(string $text, int $quotes = ENT_QUOTES): string
{
    return htmlspecialchars($text, $quotes, 'ISO-8859-1');
}

// Feedback is HTML whose only markup is "<br>" between fragments. Its subjects come from the
// candidate's files (names, cell texts), so it is escaped and only the separators are restored.
function feedback_html(string $msg): string
{
    return str_replace('&lt;br&gt;', '<br>', h($msg));
}

function page_head(array $config, string $subtitle, int $height = 700): void
{
    header('Content-Type: text/html; charset=GBK');
    header('Cache-Control: no-store');
    echo '<!DOCTYPE html><html><head><meta charset="GBK">';
    echo '<title>' . h($config['title']) . '</title>';
    echo '<link rel="stylesheet" href="/style.css"></head>';
    echo '<body><div class="page" style="min-height:' . max(300, $height - 20) . 'px">';
    echo '<h1>' . h($config['title']) . '</h1>';
    echo '<p class="who">考生：' . h($config['candidate']['name']) . '（准考证号 '
        . h($config['candidate']['rid']) . '）　' . h($subtitle) . '</p>';
}

function page_foot(): void
{
    echo '</div></body></html>';
}

// The address that the program turns into "open this working file": the record id, the kind and
// the file name, separated by "|".
function open_file_link(string $rid, string $type, string $file): string
{
    return "javascript:void('fn=" . $rid . '|' . $type . '|' . $file . "');";
}

function page_start(array $config, int $height): void
{
    $rid = $config['candidate']['rid'];
    page_head($config, '操作题', $height);
    echo '<ol class="questions">';
    foreach ($config['questions'] as $type => $q) {
        echo '<li class="question" id="q-' . h($type) . '"><h2>' . h($q['title']) . '</h2>';
        echo '<p>' . h($q['text']) . '</p>';
        // The attribute is double-quoted, so the single quotes of the address stay as they are.
        echo '<a class="open" href="' . h(open_file_link($rid, $type, $q['file']), ENT_COMPAT) . '">打开文件 '
            . h($q['file']) . '</a></li>';
    }
    echo '</ol>';
    $grade = '/' . $config['command_path'] . '/exam/rid/' . rawurlencode($rid);
    echo '<p class="actions"><button id="grade" type="button" onclick="location.href=\''
        . h($grade) . '\'">交卷评分</button> <a href="/exam/results">查看上次成绩</a></p>';
    // One click starts again on the working files as shipped.
    echo '<form class="actions" method="post" action="/exam/reset"><button id="reset" type="submit">'
        . '重新开始（恢复原始文件）</button></form>';
    page_foot();
}

function full_mark(array $config, string $type, string $file): ?int
{
    $base = explode('.', $file)[0];
    $criteria = $config['score_root'] . '/' . $type . '/' . $base . '.ini';
    if (!is_file($criteria)) {
        return null;
    }
    $ini = parse_ini_file($criteria, true, INI_SCANNER_RAW);
    return isset($ini['score']['all_score']) ? intval($ini['score']['all_score']) : null;
}

function page_results(array $config, array $latest): void
{
    page_head($config, '成绩');
    echo '<table class="results"><tr><th>题目</th><th>得分</th><th>满分</th><th>状态</th><th>说明</th></tr>';
    $total = 0;
    $total_full = 0;
    foreach ($config['questions'] as $type => $q) {
        $full = full_mark($config, $type, $q['file']);
        $total_full += $full ?? 0;
        $full_text = h((string)($full ?? '-'));
        $row = $latest[$type] ?? null;
        if ($row === null) {
            echo '<tr class="result" data-type="' . h($type) . '"><td>' . h($q['title']) . '</td>'
                . '<td class="score">-</td><td>' . $full_text . '</td><td>未评分</td><td></td></tr>';
            continue;
        }
        $total += (int)$row['score'];
        $done = (string)$row['rs'] === '1' ? '完成' : '未完成';
        echo '<tr class="result" data-type="' . h($type) . '" data-rid="' . h((string)$row['rid'])
            . '" data-bid="' . h((string)$row['bid']) . '" data-rs="' . h((string)$row['rs']) . '">'
            . '<td>' . h($q['title']) . '</td><td class="score">' . (int)$row['score'] . '</td>'
            . '<td>' . $full_text . '</td><td class="rs">' . $done . '</td>'
            . '<td class="msg">' . feedback_html((string)$row['msg']) . '</td></tr>';
    }
    echo '<tr class="total"><td>合计</td><td class="score">' . $total . '</td><td>' . $total_full
        . '</td><td></td><td></td></tr></table>';
    echo '<p class="actions"><a href="/' . h($config['index_path']) . '/height/700">返回试题</a></p>';
    page_foot();
}

function page_message(array $config, string $subtitle, string $text): void
{
    page_head($config, $subtitle);
    echo '<p class="message">' . h($text) . '</p>';
    echo '<p class="actions"><a href="/' . h($config['index_path']) . '/height/700">返回试题</a></p>';
    page_foot();
}
