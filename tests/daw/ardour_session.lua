-- Plays the plug-in in a headless Ardour session (luasession, "None (Dummy)"
-- backend) and prints what a second MIDI track recorded of its output, for
-- run_ardour_test.sh to compare with the render tool's reference. Either
-- three takes (the default state, changed parameters, those reloaded) or,
-- with QEL_CRAFTED, a take of the changed parameters and one take per
-- crafted state: the session, saved with the plug-in in that changed state,
-- is copied, the plug-in's saved state in the copy is replaced by a crafted
-- one made from it, and the copy is loaded.
--
-- Environment:
--   QEL_SESSION_DIR  a folder for the session (created)
--   QEL_FORMAT       LV2 or VST3
--   QEL_PLUGIN       the LV2 URI or the VST3 plug-in's name
--   QEL_SAMPLES      how many samples each take rolls
--   QEL_SETTINGS     "id|name|value;..." parameters for the changed take, in
--                    the units Ardour gives the format (see set_parameter)
--   QEL_CRAFTED      optional: the crafted-state cases, by name, separated by
--                    blanks (see vst3_cases and lv2_cases); each case's take
--                    is named after it, the changed state's take "saved"
--   QEL_REFUSED_DIR  with QEL_CRAFTED: the folder where the plug-in keeps the
--                    saved states it refused
--
-- Output lines (everything else is Ardour's own chatter):
--   QEL LATENCY take samples
--   QEL NOTE take start_ticks length_ticks channel note velocity
--   QEL PARAM phase id value
--   QEL CASE case             (before its session is made and loaded)
--   QEL LOADED case S s, address space peak +M MiB   (what the load took)
--   QEL KEPT case N same|differs|-   (N files the plug-in kept during the
--                             case; whether the one kept holds the bytes it
--                             was handed, where the case knows them)
--   QEL DONE
--
-- Ardour crashes or hangs in the next session load when a script still holds
-- a track or a plug-in of the closed session: every reference is dropped
-- (and collected) before close_session().

local function env (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

local session_dir = env ("QEL_SESSION_DIR")
local format = env ("QEL_FORMAT")
local plugin_id = env ("QEL_PLUGIN")
local take_samples = tonumber (env ("QEL_SAMPLES"))
local crafted_cases = os.getenv ("QEL_CRAFTED") or ""
local refused_dir = crafted_cases ~= "" and env ("QEL_REFUSED_DIR") or nil
local settings = {}
for id, name, value in string.gmatch (os.getenv ("QEL_SETTINGS") or "", "([^;|]+)|([^;|]+)|([^;|]+)") do
	settings[#settings + 1] = { id = id, name = name, value = tonumber (value) }
end

local session_name = "qel"
local source_name = "Sequencer"
local record_name = "Recorder"

local function fail (why)
	print ("QEL FAIL " .. why)
	os.exit (1)
end

-- Whole ticks of a musical time (1920 to the quarter note), from its text
-- "beats:ticks" (the bindings give no number).
local function ticks (beats)
	local whole, part = string.match (beats:str (), "^(-?%d+):(-?%d+)$")
	if not whole then fail ("unreadable musical time " .. beats:str ()) end
	return tonumber (whole) * 1920 + tonumber (part)
end

-- Polls a condition for at most `seconds`; false when it never held.
local function poll (seconds, condition)
	local waited = 0
	while not condition () do
		if waited > seconds * 1000 then return false end
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 10
	end
	return true
end

local function wait_for (seconds, what, condition)
	if not poll (seconds, condition) then fail ("timed out waiting for " .. what) end
end

local function plugin_type ()
	if format == "LV2" then return ARDOUR.PluginType.LV2 end
	return ARDOUR.PluginType.VST3
end

-- Sets and reads a parameter. LV2 parameters are plug-in properties to
-- Ardour, automation controls named after the parameter's IRI, in the
-- parameter's own units. VST3 parameters are plug-in controls in normalised
-- units; Ardour makes only the first 512 automation controls, so they are
-- found by their name among the plug-in's inputs.
local function lv2_control (proc, id)
	local name = "property-" .. plugin_id .. ":" .. id
	local automatable = proc:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () and control:name () == name then
			automatable = nil
			return control
		end
	end
	automatable = nil
	fail ("no control for " .. name)
end

local function vst3_index (proc, name)
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			if plugin:parameter_label (i) == name then
				plugin = nil
				return n
			end
			n = n + 1
		end
	end
	plugin = nil
	fail ("no parameter named " .. name)
end

local function set_parameter (proc, s)
	if format == "LV2" then
		lv2_control (proc, s.id):set_value (s.value, PBD.GroupControlDisposition.NoGroup)
	elseif not ARDOUR.LuaAPI.set_processor_param (proc, vst3_index (proc, s.name), s.value) then
		fail ("could not set " .. s.name)
	end
end

local function get_parameter (proc, s)
	if format == "LV2" then return lv2_control (proc, s.id):get_value () end
	return ARDOUR.LuaAPI.get_processor_param (proc, vst3_index (proc, s.name), true)
end

local function print_parameters (phase, proc)
	for _, s in ipairs (settings) do
		print (string.format ("QEL PARAM %s %s %.6f", phase, s.id, get_parameter (proc, s)))
	end
end

-- Moves the stopped transport to the session start. Ardour drops a locate
-- asked for while its transport is still declicking to a stop (it logs "bad
-- transition"), a state it passes through for a moment now and then even
-- between takes: wait for the full stop, and ask again if a locate was
-- dropped all the same.
local function locate_to_start ()
	wait_for (20, "the transport to stop", function () return Session:transport_stopped () end)
	for _ = 1, 5 do
		Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
		if poll (4, function () return Session:transport_sample () == 0 and Session:transport_stopped () end) then return end
		print ("QEL RELOCATE")
	end
	fail ("timed out waiting for the locate")
end

-- Rolls the transport from the session start for one take with the recorder
-- track armed, then prints the notes of the region it recorded. On a loaded
-- machine Ardour has been seen to make no region of a take now and then: such
-- a take is recorded once more (and says so).
local function record_take (take, source, recorder, attempt)
	-- The take is the region that was not there before (each take records a
	-- new one, on top of the earlier ones).
	local before = {}
	for region in recorder:playlist ():region_list ():iter () do
		before[region:name ()] = true
	end
	local function new_region ()
		for region in recorder:playlist ():region_list ():iter () do
			if not before[region:name ()] then return region end
		end
		return nil
	end

	locate_to_start ()

	-- Each step is a request the process thread takes up later: wait for it.
	local arm = recorder:rec_enable_control ()
	arm:set_value (1, PBD.GroupControlDisposition.NoGroup)
	wait_for (10, "the track's arming", function () return arm:get_value () == 1 end)
	Session:maybe_enable_record (false)
	wait_for (10, "record enable", function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end)

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (20, "the recording", function () return Session:actively_recording () end)
	wait_for (60, "the take", function () return Session:transport_sample () >= take_samples end)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (20, "the stop", function () return not Session:transport_rolling () end)
	-- The capture becomes a region after the stop; disarming earlier drops it.
	local recorded = poll (30, function () return new_region () ~= nil end)
	Session:disable_record (false, false)
	arm:set_value (0, PBD.GroupControlDisposition.NoGroup)
	-- The process thread takes the disarm up later: unless it has, the next
	-- take's wait for its arming reads this take's 1, the disarm lands as
	-- that take starts recording, and Ardour makes no region of it.
	wait_for (10, "the track's disarming", function () return arm:get_value () == 0 end)
	arm = nil
	if not recorded then
		if attempt then fail ("no region recorded for the take " .. take) end
		print ("QEL RETRY " .. take)
		return record_take (take, source, recorder, 2)
	end

	print (string.format ("QEL LATENCY %s %d", take, source:output ():latency ()))

	local region = new_region ()
	local midi_region = region:to_midiregion ()
	if midi_region:isnil () then fail ("the take is no MIDI region") end
	local origin = ticks (region:position ():beats ()) - ticks (region:start ():beats ())
	for note in ARDOUR.LuaAPI.note_list (midi_region:model ()):iter () do
		print (string.format ("QEL NOTE %s %d %d %d %d %d", take, origin + ticks (note:time ()),
		                      ticks (note:length ()), note:channel () + 1, note:note (), note:velocity ()))
	end
	midi_region = nil
	region = nil
end

local function release ()
	collectgarbage ()
	collectgarbage ()
end

-- In the new session: the plug-in on a MIDI track whose output feeds a
-- second MIDI track, the recorder. Returns both tracks and the plug-in.
local function new_session_tracks ()
	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local tracks = {}
	for _, name in ipairs ({ source_name, record_name }) do
		local list = Session:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, nil, 1, name,
		                                     ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
		if list:size () ~= 1 then fail ("could not add the track " .. name) end
		tracks[#tracks + 1] = list:front ()
		list = nil
	end
	local source, recorder = tracks[1], tracks[2]
	tracks = nil

	local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, plugin_type (), "")
	if proc:isnil () then fail ("Ardour did not find the plug-in " .. plugin_id) end
	if not source:add_processor_by_index (proc, 0, nil, true) then fail ("could not insert the plug-in") end

	-- Nothing but the plug-in's output reaches the recorder.
	source:input ():disconnect_all (nil)
	source:output ():disconnect_all (nil)
	recorder:input ():disconnect_all (nil)
	recorder:output ():disconnect_all (nil)
	if source:output ():midi (0):connect (recorder:input ():midi (0):name ()) ~= 0 then fail ("could not connect the tracks") end
	return source, recorder, proc
end

--------------------------------------------------------------------------------
-- Crafted states: a saved session is edited so that the plug-in's saved state
-- is one the framework's format wrapper reads before the plug-in does.

local function read_file (path)
	local file = io.open (path, "rb")
	if not file then fail ("cannot read " .. path) end
	local text = file:read ("a")
	file:close ()
	return text
end

local function write_file (path, text)
	local file = io.open (path, "wb")
	if not file or not file:write (text) or not file:close () then fail ("cannot write " .. path) end
end

-- Replaces the one match of `pattern` in `text` by what `replace` makes of
-- its captures.
local function replace_once (text, pattern, replace, what)
	local result, count = string.gsub (text, pattern, replace)
	if count ~= 1 then fail (string.format ("%d matches for %s", count, what)) end
	return result
end

local function shell_quote (text)
	return "'" .. string.gsub (text, "'", "'\\''") .. "'"
end

-- Base64 as GLib writes it: Ardour keeps a VST3 plug-in's state so.
local base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local base64_char, base64_value = {}, {}
for i = 1, 64 do
	base64_char[i - 1] = base64_alphabet:sub (i, i)
	base64_value[base64_alphabet:byte (i)] = i - 1
end

local function base64_decode (text)
	text = string.gsub (text, "[^%w+/]", "")
	local out, n = {}, #text
	local whole = n - n % 4
	for i = 1, whole, 4 do
		local a, b, c, d = text:byte (i, i + 3)
		local v = base64_value[a] << 18 | base64_value[b] << 12 | base64_value[c] << 6 | base64_value[d]
		out[#out + 1] = string.char (v >> 16, v >> 8 & 255, v & 255)
	end
	if n - whole >= 2 then
		local a, b, c = text:byte (whole + 1, whole + 3)
		local v = base64_value[a] << 18 | base64_value[b] << 12 | (c and base64_value[c] << 6 or 0)
		out[#out + 1] = string.char (v >> 16)
		if c then out[#out + 1] = string.char (v >> 8 & 255) end
	end
	return table.concat (out)
end

local function base64_encode (data)
	local out = {}
	for i = 1, #data, 3 do
		local a, b, c = data:byte (i, i + 2)
		local v = a << 16 | (b or 0) << 8 | (c or 0)
		out[#out + 1] = base64_char[v >> 18] .. base64_char[v >> 12 & 63]
		                .. (b and base64_char[v >> 6 & 63] or "=") .. (c and base64_char[v & 63] or "=")
	end
	return table.concat (out)
end

-- Ardour's VST3 state is a preset stream: "VST3", a version, the class ID,
-- the offset of the chunk list; the list is "List", a count and per chunk its
-- ID ("Comp" the component's state), offset and size.
local function vst3_read_preset (preset)
	if preset:sub (1, 4) ~= "VST3" or #preset < 48 then fail ("the VST3 state is no preset stream") end
	local list = string.unpack ("<i8", preset, 41) + 1
	if preset:sub (list, list + 3) ~= "List" then fail ("the VST3 state has no chunk list") end
	local chunks = {}
	for i = 0, string.unpack ("<i4", preset, list + 4) - 1 do
		local id, offset, size = string.unpack ("<c4i8i8", preset, list + 8 + 20 * i)
		chunks[#chunks + 1] = { id = id, data = preset:sub (offset + 1, offset + size) }
	end
	return preset:sub (1, 40), chunks
end

local function vst3_write_preset (header, chunks)
	local data, list, offset = {}, {}, 48
	for _, chunk in ipairs (chunks) do
		data[#data + 1] = chunk.data
		list[#list + 1] = string.pack ("<c4i8i8", chunk.id, offset, #chunk.data)
		offset = offset + #chunk.data
	end
	return header .. string.pack ("<i8", offset) .. table.concat (data)
	       .. "List" .. string.pack ("<i4", #chunks) .. table.concat (list)
end

-- The framework's trailer at the end of the component's state: an int64 0,
-- L bytes of a ValueTree, L as a little-endian int64, then the magic.
local juce_magic = "JUCEPrivateData"

local function vst3_state_without_trailer (state)
	if state:sub (-#juce_magic) ~= juce_magic then fail ("the VST3 state has no framework trailer") end
	local length = string.unpack ("<i8", state, #state - #juce_magic - 7)
	local tree_start = #state - #juce_magic - 8 - length + 1
	if state:sub (tree_start - 8, tree_start - 1) ~= string.rep ("\0", 8) then fail ("unexpected VST3 trailer") end
	return state:sub (1, tree_start - 9), state:sub (tree_start, tree_start + length - 1)
end

local function vst3_trailer (tree, length)
	return string.pack ("<i8", 0) .. tree .. string.pack ("<i8", length or #tree) .. juce_magic
end

-- ValueTree::writeToStream's format: the type (NUL-ended), the property
-- count, each name (NUL-ended) and value, the child count, each child. A
-- count is a byte count and that many little-endian bytes; a false bool
-- value is such a count of 1 and its marker, 3.
local function compressed_int (n)
	local bytes = ""
	while n > 0 do
		bytes = bytes .. string.char (n & 255)
		n = n >> 8
	end
	return string.char (#bytes) .. bytes
end

local value_false = compressed_int (1) .. "\3"

local function tree_levels (levels)
	local root = juce_magic .. "\0" .. compressed_int (1) .. "Bypass\0" .. value_false .. compressed_int (1)
	local inner = "c\0" .. compressed_int (0) .. compressed_int (1)
	local leaf = "c\0" .. compressed_int (0) .. compressed_int (0)
	return root .. string.rep (inner, levels - 2) .. leaf
end

local function tree_properties (count)
	local parts = { juce_magic .. "\0" .. compressed_int (count) .. "Bypass\0" .. value_false }
	for i = 1, count - 1 do
		parts[#parts + 1] = "p" .. i .. "\0" .. value_false
	end
	parts[#parts + 1] = compressed_int (0)
	return table.concat (parts)
end

-- Each case makes a crafted component state from the one Ardour saved (the
-- plug-in's own block and the framework's private tree after it), and gives
-- the bytes the plug-in is to keep when it refuses its block. The trailer
-- cases leave the plug-in's block as it was: only a trailer exactly as the
-- wrapper writes it is taken off, so the whole state goes to the plug-in,
-- whose reader stops where its own length says.
local vst3_cases = {
	-- A length far past the block (256 MiB).
	["trailer-256MiB"] = function (body, tree) return body .. vst3_trailer (tree, 256 * 1024 * 1024) end,
	-- A length near 2^64 (2^64 - 1 MiB): the unchecked subtraction wraps
	-- round to a place 1 MiB past the block's end.
	["trailer-wrapping"] = function (body, tree) return body .. vst3_trailer (tree, -(1 << 20)) end,
	-- A length 1 short of the tree it follows: what it points at is no zero.
	["trailer-1-short"] = function (body, tree) return body .. vst3_trailer (tree, #tree - 1) end,
	["tree-100000-levels"] = function (body) return body .. vst3_trailer (tree_levels (100000)) end,
	["tree-80000-properties"] = function (body) return body .. vst3_trailer (tree_properties (80000)) end,
	-- The plug-in's own block damaged (its magic changed) before an intact
	-- trailer: the wrapper takes the trailer off and the plug-in refuses the
	-- rest, which it keeps.
	["block-magic"] = function (body, tree)
		local damaged = "X" .. body:sub (2)
		return damaged .. vst3_trailer (tree), damaged
	end,
}

-- The framework's LV2 state string is "N." and N bytes in its own base64.
-- Each case gives the length prefix the string gets in place of N, and
-- whether the plug-in is to keep the string (the one with the prefix that
-- is no length).
local lv2_cases = {
	-- Not a length: refused by the wrapper, which hands the string over.
	["prefix-minus5"] = function () return "-5", true end,
	-- Far over what the string's text holds, and 1 over: the text is the
	-- saved one, so what it holds is the whole block.
	["prefix-2000000000"] = function () return "2000000000" end,
	["prefix-1-over"] = function (length) return tostring (length + 1) end,
}

-- Both crafts return the bytes the plug-in is to keep, when it is to keep any.
local function craft_vst3 (dir, case)
	local make = vst3_cases[case]
	if not make then fail ("no VST3 case " .. case) end
	local path = dir .. "/" .. session_name .. ".ardour"
	local text = read_file (path)
	local encoded = string.match (text, "<chunk>([^<]*)</chunk>")
	if not encoded then fail ("no VST3 state in " .. path) end
	local header, chunks = vst3_read_preset (base64_decode (encoded))
	local crafted, kept = false, nil
	for _, chunk in ipairs (chunks) do
		if chunk.id == "Comp" then
			chunk.data, kept = make (vst3_state_without_trailer (chunk.data))
			crafted = true
		end
	end
	if not crafted then fail ("the VST3 state has no component state") end
	local replacement = "<chunk>" .. base64_encode (vst3_write_preset (header, chunks)) .. "</chunk>"
	write_file (path, replace_once (text, "<chunk>[^<]*</chunk>", function () return replacement end, "the VST3 state"))
	return kept
end

-- Ardour keeps an LV2 plug-in's state in plugins/<processor id>/<state-dir>/state.ttl.
local function craft_lv2 (dir, case)
	local make = lv2_cases[case]
	if not make then fail ("no LV2 case " .. case) end
	local text = read_file (dir .. "/" .. session_name .. ".ardour")
	local id = string.match (text, '<Processor id="(%d+)"[^>]*type="lv2"')
	local state_dir = string.match (text, '<lv2 [^>]*state%-dir="([^"]+)"')
	if not id or not state_dir then fail ("no LV2 state in the session") end
	local path = string.format ("%s/plugins/%s/%s/state.ttl", dir, id, state_dir)
	local kept
	local function craft (head, length, data)
		local prefix, keeps = make (tonumber (length))
		local state = prefix .. "." .. data
		-- Handed over as the host holds it, closing zero and all.
		if keeps then kept = state .. "\0" end
		return head .. state .. '"'
	end
	write_file (path, replace_once (read_file (path), '(StateString> ")(%d+)%.([^"]*)"', craft, "the LV2 state string"))
	return kept
end

-- The names of the files in the folder of refused states (none when there
-- is no folder).
local function kept_files ()
	local names = {}
	local listing = io.popen ("ls -A " .. shell_quote (refused_dir) .. " 2>/dev/null")
	for name in listing:lines () do
		names[name] = true
	end
	listing:close ()
	return names
end

-- How many files the plug-in kept since `before` (kept_files's names), and
-- whether the one kept holds `expected`.
local function print_kept (case, before, expected)
	local new = {}
	for name in pairs (kept_files ()) do
		if not before[name] then new[#new + 1] = name end
	end
	local verdict = "-"
	if #new == 1 and expected then
		local kept = read_file (refused_dir .. "/" .. new[1])
		verdict = kept == expected and "same" or "differs"
		if kept ~= expected then
			print (string.format ("QEL KEPT-BYTES %s: %d bytes kept, %d expected", case, #kept, #expected))
		end
	end
	print (string.format ("QEL KEPT %s %d %s", case, #new, verdict))
end

-- The peak of this process's address space in KiB. A state whose reading
-- reserves what it claims (the framework once gave the LV2 prefix 2000000000
-- its 2 GB, touched only where decoded) shows only there; a load with a
-- crafted state raises it by up to some 100 MiB (the session's new threads).
local function address_space_peak ()
	local file = io.open ("/proc/self/status", "r")
	if not file then fail ("cannot read /proc/self/status") end
	local status = file:read ("a")
	file:close ()
	return tonumber (string.match (status, "VmPeak:%s*(%d+)")) or fail ("no VmPeak in /proc/self/status")
end

local address_space_growth_limit = 1024 * 1024

-- A session holding the plug-in in the changed state (its take shows the
-- state reached the plug-in before the save), saved; then, per case, a copy
-- of it with the plug-in's state crafted, loaded and rolled.
local function run_crafted (cases)
	do
		if not create_session (session_dir, session_name, 48000) then fail ("could not create the session") end
		local source, recorder, proc = new_session_tracks ()
		for _, s in ipairs (settings) do
			set_parameter (proc, s)
		end
		print_parameters ("set", proc)
		record_take ("saved", source, recorder)
		Session:save_state ("", false, false, false, false, false)
		proc = nil
		source = nil
		recorder = nil
		release ()
		close_session ()
	end

	for case in string.gmatch (cases, "%S+") do
		print ("QEL CASE " .. case)
		-- Shown even when the load crashes Ardour.
		io.stdout:flush ()
		local dir = session_dir .. "." .. case
		if not os.execute ("cp -R " .. shell_quote (session_dir) .. " " .. shell_quote (dir)) then fail ("could not copy the session") end
		local expected_kept
		if format == "LV2" then expected_kept = craft_lv2 (dir, case) else expected_kept = craft_vst3 (dir, case) end

		local kept_before = kept_files ()
		local start, peak = ARDOUR.LuaAPI.monotonic_time (), address_space_peak ()
		if not load_session (dir, session_name) then fail ("could not load the session with the state " .. case) end
		local growth = address_space_peak () - peak
		print (string.format ("QEL LOADED %s %.1f s, address space peak +%d MiB", case,
		                      (ARDOUR.LuaAPI.monotonic_time () - start) / 1e6, growth // 1024))
		if growth > address_space_growth_limit then fail ("loading the state " .. case .. " reserved over 1 GiB") end

		local source = Session:route_by_name (source_name):to_track ()
		local recorder = Session:route_by_name (record_name):to_track ()
		local proc = source:nth_plugin (0)
		if proc:isnil () then fail ("the session with the state " .. case .. " has no plug-in") end
		record_take (case, source, recorder)
		print_kept (case, kept_before, expected_kept)
		-- What Ardour shows of the parameters after the load (it shows an
		-- LV2 plug-in's as zero whatever the plug-in holds).
		if format == "VST3" then print_parameters (case, proc) end

		proc = nil
		source = nil
		recorder = nil
		release ()
		close_session ()
	end
end

--------------------------------------------------------------------------------
-- Takes of the default and changed state, and of the changed state reloaded.
local function run_takes ()
	-- A new session.
	do
		if not create_session (session_dir, session_name, 48000) then fail ("could not create the session") end
		local source, recorder, proc = new_session_tracks ()

		record_take ("default", source, recorder)

		for _, s in ipairs (settings) do
			set_parameter (proc, s)
		end
		print_parameters ("set", proc)
		record_take ("changed", source, recorder)

		Session:save_state ("", false, false, false, false, false)
		proc = nil
		source = nil
		recorder = nil
		release ()
		close_session ()
	end

	-- The saved session again: the plug-in comes back with its parameters and state.
	do
		if not load_session (session_dir, session_name) then fail ("could not load the saved session") end

		local source = Session:route_by_name (source_name):to_track ()
		local recorder = Session:route_by_name (record_name):to_track ()
		local proc = source:nth_plugin (0)
		if proc:isnil () then fail ("the reloaded session has no plug-in") end

		record_take ("reloaded", source, recorder)
		print_parameters ("reloaded", proc)

		proc = nil
		source = nil
		recorder = nil
		release ()
		close_session ()
	end
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if crafted_cases ~= "" then
	run_crafted (crafted_cases)
else
	run_takes ()
end

print ("QEL DONE")
