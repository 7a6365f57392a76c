# fish completion for quarrow
complete -c quarrow -l path -s p -r -F -d 'File, directory or mount point to query'
complete -c quarrow -l handles -d 'Also scan every open descriptor'
complete -c quarrow -l timeout -x -a '500 3000 8000 30000 120000' -d 'Time limit of the descriptor scan (ms)'
complete -c quarrow -l json -d 'Write the answer as a JSON document'
complete -c quarrow -l kill-pid -x -a '(__fish_complete_pids)' -d 'End this process instead of querying'
complete -c quarrow -l yes -d 'Confirm ending the process'
complete -c quarrow -l help -s h -d 'Show the usage text'
complete -c quarrow -l gui -d 'Open the window with the given paths'
