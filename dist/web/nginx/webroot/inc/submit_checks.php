<?php
// Checks of a posted score before it is stored. Scores come from the program on this machine, whose
// HTTP client sends neither Origin nor Referer; a browser sends them, so a page of another site that
// makes the candidate's browser post here is recognised by them and refused.

// "scheme://host:port" of an address, lower case, with the scheme's default port filled in; null
// when it is no absolute http(s) address.
function origin_of(string $address): ?string
{
    $p = parse_url($address);
    if ($p === false || !isset($p['scheme'], $p['host'])) {
        return null;
    }
    $scheme = strtolower($p['scheme']);
    if ($scheme !== 'http' && $scheme !== 'https') {
        return null;
    }
    $port = $p['port'] ?? ($scheme === 'https' ? 443 : 80);
    return $scheme . '://' . strtolower($p['host']) . ':' . $port;
}

// Whether the request's Origin and Referer, where present, name this server on the loopback address.
function from_local_server(array $server): bool
{
    $port = (string)($server['SERVER_PORT'] ?? '');
    $local = ['http://127.0.0.1:' . $port, 'http://localhost:' . $port];
    foreach (['HTTP_ORIGIN', 'HTTP_REFERER'] as $header) {
        if (isset($server[$header]) && !in_array(origin_of((string)$server[$header]), $local, true)) {
            return false;
        }
    }
    return true;
}

// Whether the form posts a score of a known question that lies within 0..its full mark.
function score_in_range(array $config, array $fields): bool
{
    $type = (string)($fields['type'] ?? '');
    if (!isset($config['questions'][$type])) {
        return false;
    }
    $full = full_mark($config, $type, $config['questions'][$type]['file']);
    $score = (string)($fields['score'] ?? '');
    if ($full === null || preg_match('/^[0-9]{1,10}$/', $score) !== 1) {
        return false;
    }
    return intval($score) <= $full;
}
