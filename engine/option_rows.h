// The engine's numbered options, one row each: its code, its type in the option code tables,
// its keyword and the message that describes it, and how and where the option record keeps it.
// The code tables that name the options (engine/code_tables.cpp) and the record's field of each
// code (engine/options.cpp) are both expanded from these lists, so an option added here is both
// named and kept. The rows of a table are in the order it lists them.
//   X(code, type, keyword, message, field kind, member of OptionRecord)
#pragma once

// The analysis options.
#define QOR_ANALYSIS_OPTIONS(X) \
  X(101, kOptReal, "ALPHA", 6511, kDouble, alpha)           \
  X(102, kOptReal, "EPSILON", 6512, kDouble, epsilon)       \
  X(116, kOptInteger, "PSDMETHOD", 6527, kByte, psdmethod)  \
  X(103, kOptReal, "HLWBND", 6513, kDouble, hlwbnd)         \
  X(104, kOptReal, "BANDWIDTH", 6514, kDouble, bandwidth)   \
  X(105, kOptInteger, "NDENSITY", 6515, kInt, ndensity)     \
  X(106, kOptInteger, "KERNEL", 6516, kByte, kernel)        \
  X(107, kOptInteger, "VARDEF", 6517, kByte, vardef)        \
  X(108, kOptInteger, "PCTLDEF", 6518, kByte, pctldef)      \
  X(112, kOptFlag, "SIMADJUST", 6520, kFlag, simadjust)     \
  X(110, kOptInteger, "NBOOT", 6521, kInt, nboot)           \
  X(109, kOptFlag, "CURCONV", 6522, kFlag, curconv)         \
  X(111, kOptInteger, "EVTCUTOFF", 6523, kInt, evtcutoff)   \
  X(114, kOptReal, "VAROPTDROP", 6524, kDouble, varoptdrop) \
  X(115, kOptFlag, "BRUTEVAROPT", 6525, kFlag, brutevaropt)

// The output options.
#define QOR_OUTPUT_OPTIONS(X) \
  X(200, kOptFlag, "OUTALL", 6550, kFlag, outall)             \
  X(201, kOptFlag, "HCUBS", 6551, kFlag, hcubs)               \
  X(204, kOptInteger, "HCUBSTYLE", 6575, kByte, hcubstyle)    \
  X(205, kOptInteger, "CUBE", 7808, kByte, cube)              \
  X(289, kOptText, "CUBE_NAME", 7811, kName, cube_name)       \
  X(284, kOptText, "CUBE_PATH", 7801, kPath, cube_path)       \
  X(286, kOptText, "CUBE_DATALIB", 7802, kLib, cube_datalib)  \
  X(287, kOptText, "CUBE_METALIB", 7805, kName, cube_metalib) \
  X(288, kOptText, "CUBE_METAREF", 7810, kLib, cube_metaref)  \
  X(282, kOptText, "OLAP_HOST", 7806, kName, olap_host)       \
  X(281, kOptText, "OLAP_SCHEMA", 7803, kName, olap_schema)   \
  X(285, kOptText, "IM_FOLDER", 7804, kPath, im_folder)       \
  X(283, kOptText, "AUTH_DOMAIN", 7807, kName, auth_domain)   \
  X(202, kOptFlag, "DATASETS", 6552, kFlag, datasets)         \
  X(335, kOptFlag, "MITIGATION", 6603, kFlag, mitigation)     \
  X(203, kOptFlag, "RUNSUMMARY", 6585, kFlag, runsummary)     \
  X(211, kOptFlag, "INSTVALS", 6553, kFlag, instvals)         \
  X(228, kOptFlag, "INSTCFS", 6579, kFlag, instcfs)           \
  X(210, kOptFlag, "OUTERROR", 6570, kFlag, outerror)         \
  X(212, kOptFlag, "MKTRATES", 6554, kFlag, mktrates)         \
  X(213, kOptFlag, "COMBINED", 6555, kFlag, combined)         \
  X(219, kOptFlag, "SIMSTATS", 6561, kFlag, simstats)         \
  X(227, kOptFlag, "EVTSTATS", 6569, kFlag, evtstats)         \
  X(220, kOptFlag, "SIMDENS", 6562, kFlag, simdens)           \
  X(221, kOptFlag, "SIMRFIM", 6563, kFlag, simrfim)           \
  X(222, kOptFlag, "SIMRFSTATS", 6567, kFlag, simrfstats)     \
  X(223, kOptFlag, "SIMSTATES", 6564, kFlag, simstates)       \
  X(224, kOptFlag, "SIMVALUES", 6565, kFlag, simvalues)       \
  X(235, kOptFlag, "OPTSUMMARY", 6600, kFlag, optsummary)     \
  X(236, kOptFlag, "OPTVALUES", 6601, kFlag, optvalues)       \
  X(268, kOptFlag, "ALLSTATES", 6571, kFlag, allstates)       \
  X(269, kOptFlag, "ALLPRICE", 6572, kFlag, allprice)         \
  X(336, kOptFlag, "ALLSCORE", 6536, kFlag, allscore)         \
  X(272, kOptFlag, "ALLCASHFLOW", 6610, kFlag, allcashflow)   \
  X(273, kOptFlag, "COMPDURATION", 6611, kFlag, compduration) \
  X(270, kOptFlag, "SHOCKS", 6573, kFlag, shocks)             \
  X(271, kOptFlag, "MODCOV", 6574, kFlag, modcov)             \
  X(231, kOptFlag, "STATES", 6577, kFlag, states)             \
  X(232, kOptFlag, "VALUES", 6578, kFlag, values)             \
  X(233, kOptFlag, "AGS", 6479, kFlag, ags)                   \
  X(256, kOptFlag, "FIXED", 5196, kFlag, fixed)               \
  X(255, kOptFlag, "CHOLESKY", 5197, kFlag, cholesky)         \
  X(250, kOptFlag, "DETAILED", 6580, kFlag, detailed)         \
  X(253, kOptFlag, "POSNEG", 6581, kFlag, posneg)             \
  X(251, kOptFlag, "SENSTRANS", 6582, kFlag, senstrans)       \
  X(254, kOptFlag, "VALUESTATS", 6583, kFlag, valuestats)     \
  X(206, kOptFlag, "INSTARRAYS", 6584, kFlag, instarrays)     \
  X(241, kOptText, "FMTVALUE", 6541, kFormat, formats[0])     \
  X(242, kOptText, "FMTNUMERIC", 6542, kFormat, formats[1])   \
  X(243, kOptText, "FMTPERCENT", 6543, kFormat, formats[2])   \
  X(244, kOptText, "FMTDATE", 6544, kFormat, formats[3])      \
  X(245, kOptText, "FMTDATETIME", 6545, kFormat, formats[4])  \
  X(246, kOptText, "FMTTIME", 6546, kFormat, formats[5])      \
  X(247, kOptText, "FMTCFNOTE", 6547, kFormat, formats[6])    \
  X(248, kOptText, "FORMATS", 6548, kPath, format_path)       \
  X(207, kOptText, "ARCHIVE", 6586, kPath, archive)

// The system options.
#define QOR_SYSTEM_OPTIONS(X) \
  X(301, kOptFlag, "KEEPLIB", 6591, kFlag, keeplib)         \
  X(302, kOptFlag, "AUTOSAVE", 6592, kFlag, autosave)       \
  X(303, kOptFlag, "AUTORES", 6593, kFlag, autores)         \
  X(304, kOptFlag, "SEARCH", 6594, kFlag, search)           \
  X(305, kOptFlag, "ENVCOPY", 6595, kFlag, envcopy)         \
  X(307, kOptFlag, "BACKSAVE", 6587, kFlag, backsave)       \
  X(309, kOptFlag, "OPTIMIZE", 6599, kFlag, optimize)       \
  X(308, kOptFlag, "PRECISE", 6589, kFlag, precise)         \
  X(326, kOptInteger, "PRGSNOTE", 6598, kInt, prgsnote)     \
  X(350, kOptInteger, "MAXTHREADS", 6588, kInt, maxthreads)

// Codes the record keeps that no table names (counters and older output switches).
#define QOR_INTERNAL_OPTIONS(X) \
  X(214, 0, nullptr, 0, kFlag, out214)        \
  X(215, 0, nullptr, 0, kFlag, out215)        \
  X(216, 0, nullptr, 0, kFlag, out216)        \
  X(217, 0, nullptr, 0, kFlag, out217)        \
  X(218, 0, nullptr, 0, kFlag, out218)        \
  X(226, 0, nullptr, 0, kFlag, out226)        \
  X(321, 0, nullptr, 0, kInt, counter321)     \
  X(322, 0, nullptr, 0, kInt, counter322)     \
  X(331, 0, nullptr, 0, kInt, counters331[0]) \
  X(332, 0, nullptr, 0, kInt, counters331[1]) \
  X(333, 0, nullptr, 0, kInt, counters331[2]) \
  X(334, 0, nullptr, 0, kInt, counters331[3])
