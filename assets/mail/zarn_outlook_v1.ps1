param(
    [Parameter(Mandatory = $true)][string]$RequestFile,
    [Parameter(Mandatory = $true)][string]$ResultFile
)
$ErrorActionPreference = 'Stop'

function Write-Result($result) {
    $json = $result | ConvertTo-Json -Compress -Depth 6
    $utf8 = New-Object System.Text.UTF8Encoding($false)
    [System.IO.File]::WriteAllText($ResultFile, $json, $utf8)
}

function Find-Child($parent, [string]$name, [bool]$create) {
    foreach ($folder in $parent.Folders) {
        if ([string]::Equals($folder.Name, $name, [System.StringComparison]::OrdinalIgnoreCase)) {
            return $folder
        }
    }
    if ($create) { return $parent.Folders.Add($name) }
    return $null
}

function Find-ProjectFolder($ns, $mailboxRoot, $request, [bool]$create) {
    if ($request.rootId -and $request.storeId) {
        try { return $ns.GetFolderFromID([string]$request.rootId, [string]$request.storeId) } catch { }
    }
    $folder = $mailboxRoot
    foreach ($name in @($request.root)) {
        $folder = Find-Child $folder ([string]$name) $create
        if ($null -eq $folder) { return $null }
    }
    return $folder
}

function Get-SenderAddress($item) {
    try {
        if ($item.SenderEmailType -eq 'EX') {
            $user = $item.Sender.GetExchangeUser()
            if ($null -ne $user) { return [string]$user.PrimarySmtpAddress }
        }
        return [string]$item.SenderEmailAddress
    } catch { return '' }
}

try {
    $request = [System.IO.File]::ReadAllText($RequestFile, [System.Text.Encoding]::UTF8) | ConvertFrom-Json
    try { $outlook = [System.Runtime.InteropServices.Marshal]::GetActiveObject('Outlook.Application') }
    catch { $outlook = New-Object -ComObject Outlook.Application }
    $ns = $outlook.GetNamespace('MAPI')
    $mailboxRoot = $ns.GetDefaultFolder(6).Parent

    switch ([string]$request.action) {
        'ensure' {
            $project = Find-ProjectFolder $ns $mailboxRoot ([pscustomobject]@{ root = $request.root }) $true
            $created = 0
            foreach ($path in @($request.folders)) {
                $folder = $project
                foreach ($name in @($path)) {
                    $next = Find-Child $folder ([string]$name) $false
                    if ($null -eq $next) { $next = $folder.Folders.Add([string]$name); $created++ }
                    $folder = $next
                }
            }
            Write-Result @{ ok = $true; root = $project.FolderPath; rootId = $project.EntryID; storeId = $project.StoreID; created = $created }
        }
        'list' {
            $project = Find-ProjectFolder $ns $mailboxRoot $request $false
            $mails = New-Object System.Collections.ArrayList
            if ($null -ne $project) {
                $since = ([datetime]::Parse([string]$request.since, [System.Globalization.CultureInfo]::InvariantCulture,
                    [System.Globalization.DateTimeStyles]::AdjustToUniversal)).ToLocalTime()
                $max = [int]$request.max
                $me = ''
                try {
                    $entry = $ns.CurrentUser.AddressEntry
                    $exchange = $entry.GetExchangeUser()
                    if ($null -ne $exchange) { $me = [string]$exchange.PrimarySmtpAddress }
                } catch { }
                if (-not $me) { try { $me = [string]$ns.CurrentUser.Address } catch { $me = '' } }
                $queue = New-Object System.Collections.Queue
                $queue.Enqueue(@($project, ''))
                while ($queue.Count -gt 0 -and $mails.Count -lt $max) {
                    $pair = $queue.Dequeue()
                    $folder = $pair[0]; $path = $pair[1]
                    foreach ($item in $folder.Items) {
                        if ($mails.Count -ge $max) { break }
                        if ($item.Class -ne 43) { continue }
                        if ($item.ReceivedTime -lt $since) { continue }
                        $messageId = ''
                        try { $messageId = [string]$item.PropertyAccessor.GetProperty('http://schemas.microsoft.com/mapi/proptag/0x1035001F') } catch { }
                        $attachments = @()
                        foreach ($attachment in $item.Attachments) { $attachments += [string]$attachment.FileName }
                        $preview = ''
                        try { $body = [string]$item.Body; $preview = $body.Substring(0, [Math]::Min(600, $body.Length)) } catch { }
                        $sender = Get-SenderAddress $item
                        [void]$mails.Add(@{
                            entryId = $item.EntryID; messageId = $messageId; folder = $path
                            subject = [string]$item.Subject; senderName = [string]$item.SenderName; senderEmail = $sender
                            to = [string]$item.To
                            received = $item.ReceivedTime.ToUniversalTime().ToString('yyyy-MM-ddTHH:mm:ss.fffffffZ', [System.Globalization.CultureInfo]::InvariantCulture)
                            attachments = $attachments; preview = $preview
                            sent = [bool]($me -and $sender -and [string]::Equals($me, $sender, [System.StringComparison]::OrdinalIgnoreCase))
                        })
                    }
                    foreach ($child in $folder.Folders) {
                        $childPath = if ($path) { $path + '/' + $child.Name } else { [string]$child.Name }
                        $queue.Enqueue(@($child, $childPath))
                    }
                }
            }
            Write-Result @{ ok = $true; mails = @($mails) }
        }
        'saveMany' {
            $saved = New-Object System.Collections.ArrayList
            foreach ($entry in @($request.items)) {
                try {
                    $mail = $ns.GetItemFromID([string]$entry.entryId)
                    $target = [string]$entry.path
                    $dir = [System.IO.Path]::GetDirectoryName($target)
                    [void][System.IO.Directory]::CreateDirectory($dir)
                    $base = [System.IO.Path]::GetFileNameWithoutExtension($target)
                    $counter = 2
                    while (Test-Path -LiteralPath $target) {
                        $target = [System.IO.Path]::Combine($dir, $base + '_' + $counter + '.msg')
                        $counter++
                    }
                    $mail.SaveAs($target, 3)
                    [void]$saved.Add(@{ entryId = [string]$entry.entryId; path = $target })
                } catch {
                    [void]$saved.Add(@{ entryId = [string]$entry.entryId; error = $_.Exception.Message })
                }
            }
            Write-Result @{ ok = $true; saved = @($saved) }
        }
        'open' {
            $ns.GetItemFromID([string]$request.entryId).Display()
            Write-Result @{ ok = $true }
        }
        'show' {
            $project = Find-ProjectFolder $ns $mailboxRoot $request $false
            if ($null -eq $project) { throw 'Der Projektordner wurde in Outlook nicht gefunden.' }
            $explorer = $outlook.ActiveExplorer()
            if ($null -ne $explorer) { $explorer.CurrentFolder = $project; $explorer.Activate() }
            else { $project.Display() }
            Write-Result @{ ok = $true }
        }
        default { throw ('Unbekannte Aktion ' + [string]$request.action) }
    }
} catch {
    Write-Result @{ ok = $false; error = $_.Exception.Message }
}
