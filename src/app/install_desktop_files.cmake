# Run by `cmake --install`: writes the menu entry and the polkit action for the installed binary
# and puts them in place. Set by the caller: torvane_binary, torvane_datadir, torvane_templates,
# torvane_scratch.
set(TORVANE_BINARY ${torvane_binary})
configure_file(${torvane_templates}/torvane.desktop.in ${torvane_scratch}/torvane.desktop @ONLY)
configure_file(${torvane_templates}/org.quillon.torvane.policy.in
               ${torvane_scratch}/org.quillon.torvane.policy @ONLY)
file(INSTALL ${torvane_scratch}/torvane.desktop DESTINATION ${torvane_datadir}/applications)
file(INSTALL ${torvane_scratch}/org.quillon.torvane.policy
     DESTINATION ${torvane_datadir}/polkit-1/actions)
